// Process snapshots and owners read from this Linux machine's /proc.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ProcessOwner.h"
#include "platform/ProcessSnapshot.h"
#include "support/ProcessName.h"
#include "support/WaitFor.h"

#include "SnapshotListing.h"

namespace {

// A child that sleeps, started through a symbolic link called `name`.
class NamedChild {
public:
  explicit NamedChild(const std::string& name) {
    char dir[] = "/tmp/vorlend-snapshot-XXXXXX";
    dir_ = mkdtemp(dir);
    link_ = dir_ + "/" + name;
    EXPECT_EQ(symlink("/bin/sleep", link_.c_str()), 0);
    pid_ = fork();
    if (pid_ == 0) {
      execl(link_.c_str(), name.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the child runs under its new name.
    WaitFor([&] { return ProcessName(pid_) == name.substr(0, 15); }, std::chrono::seconds(5),
            std::chrono::milliseconds(10));
  }
  ~NamedChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  pid_t pid() const { return pid_; }

private:
  std::string dir_, link_;
  pid_t pid_ = -1;
};

TEST(PosixProcesses, ASnapshotListsEveryProcessInAscendingIdOnce) {
  const auto list = Snapshot();
  ASSERT_GT(list.size(), 1u);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].id, list[i].id);
  const ListedProcess* self = Find(list, static_cast<std::uint32_t>(getpid()));
  ASSERT_NE(self, nullptr);
  // This test's name is longer than the 15 characters the kernel keeps: completed from the file.
  EXPECT_EQ(self->name, "posix_platform_tests");
}

TEST(PosixProcesses, AProcessIsListedUnderTheNameItWasStartedAs) {
  for (const char* name : {"explorer.exe", "winword.exe", "a-rather-long-program-name.exe"}) {
    SCOPED_TRACE(name);
    NamedChild child(name);
    const auto list = Snapshot();
    const ListedProcess* listed = Find(list, static_cast<std::uint32_t>(child.pid()));
    ASSERT_NE(listed, nullptr);
    // Started through a link to sleep: the kernel's name is the link's, cut at 15 characters,
    // and the executable file (sleep) does not complete it.
    EXPECT_EQ(listed->name, std::string(name).substr(0, 15));
  }
}

TEST(PosixProcesses, StepsAfterTheEndAndOnANullSnapshotFail) {
  platform::ProcessEntry e;
  EXPECT_FALSE(platform::FirstProcess(nullptr, &e));
  EXPECT_FALSE(platform::NextProcess(nullptr, &e));
  platform::CloseProcessSnapshot(nullptr);
  platform::ProcessSnapshot s = platform::OpenProcessSnapshot();
  ASSERT_TRUE(platform::FirstProcess(s, &e));
  while (platform::NextProcess(s, &e)) {
  }
  EXPECT_FALSE(platform::NextProcess(s, &e));
  // Stepping starts again from the first entry.
  ASSERT_TRUE(platform::FirstProcess(s, &e));
  platform::CloseProcessSnapshot(s);
}

TEST(PosixProcesses, TheOwnerIsTheAccountOfTheEffectiveUser) {
  char name[31];
  ASSERT_TRUE(
      platform::GetProcessOwnerName(static_cast<std::uint32_t>(getpid()), name, sizeof name));
  EXPECT_STREQ(name, getpwuid(geteuid())->pw_name);
  // Too small a buffer for the name (and its terminator) fails rather than cutting it.
  const std::size_t length = std::string(name).size();
  EXPECT_FALSE(platform::GetProcessOwnerName(static_cast<std::uint32_t>(getpid()), name, length));
  EXPECT_TRUE(
      platform::GetProcessOwnerName(static_cast<std::uint32_t>(getpid()), name, length + 1));
}

TEST(PosixProcesses, AProcessThatIsGoneHasNoOwner) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  char name[31];
  EXPECT_FALSE(platform::GetProcessOwnerName(static_cast<std::uint32_t>(child), name, sizeof name));
  EXPECT_FALSE(platform::GetProcessOwnerName(0xFFFFFFF0u, name, sizeof name));
}

}  // namespace
