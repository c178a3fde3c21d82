// Which processes a snapshot of this Linux machine lists, and under which name: ended processes
// that wait to be reaped, processes whose first thread ended, names the kernel reports unusually.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/ProcessSnapshot.h"

#include "support/WaitFor.h"

#include "ForkedChild.h"
#include "SnapshotListing.h"

namespace {

// The name a snapshot gives process `pid`, or false when it is not listed.
bool Listed(pid_t pid, std::string* name = nullptr) {
  const auto list = Snapshot();
  const ListedProcess* found = Find(list, static_cast<std::uint32_t>(pid));
  if (found && name) *name = found->name;
  return found != nullptr;
}

// The state letter of process `pid` as the kernel reports it; '?' when it is gone.
char State(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const auto shut = line.rfind(')');
  return shut == std::string::npos || shut + 2 >= line.size() ? '?' : line[shut + 2];
}

void* SleepForever(void*) {
  for (;;) pause();
}

TEST(PosixSnapshot, AnEndedProcessThatIsNotReapedYetIsNotListed) {
  ForkedChild child([] { _exit(0); });
  child.Go();
  ASSERT_TRUE(WaitFor([&] { return State(child.pid()) == 'Z'; }));
  // Listed, the ended program would be seen running on and "terminated" again at every check.
  EXPECT_FALSE(Listed(child.pid()));
  EXPECT_TRUE(Listed(getpid()));
}

TEST(PosixSnapshot, AProcessWhoseFirstThreadEndedIsStillListed) {
  ForkedChild child([] {
    prctl(PR_SET_NAME, "threads-only");
    pthread_t thread;
    if (pthread_create(&thread, nullptr, SleepForever, nullptr) != 0) _exit(1);
    // Only this thread ends (pthread_exit would unwind through the test framework's handlers).
    syscall(SYS_exit, 0);
  });
  child.Go();
  // Its first thread shows as ended, yet the process runs on in its other thread.
  ASSERT_TRUE(WaitFor([&] { return State(child.pid()) == 'Z'; }));
  std::string name;
  ASSERT_TRUE(Listed(child.pid(), &name));
  EXPECT_EQ(name, "threads-only");
}

TEST(PosixSnapshot, NamesAreListedExactlyAsTheProcessSetThem) {
  // Parentheses and spaces are the traps of the kernel's one-line status; an empty name is allowed.
  for (const char* set : {"a) b (c)", "x y ))", "(", "", "fifteen-chars-x"}) {
    SCOPED_TRACE(set);
    ForkedChild child([set] { prctl(PR_SET_NAME, set); });
    child.Go();
    std::string name = "not listed";
    ASSERT_TRUE(WaitFor([&] { return Listed(child.pid(), &name) && name == set; }))
        << "listed as " << name;
  }
}

}  // namespace
