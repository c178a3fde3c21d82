// The process table kept by the kernel's process events against full scans of /proc: after forks,
// execs, renames and ends, after lost events, and the fall-back when the events cannot be had.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessSnapshot.h"
#include "platform/posix/ProcScan.h"
#include "platform/posix/ProcessEvents.h"

#include "support/WaitFor.h"

#include "ForkedChild.h"

namespace {

using platform::posix::ProcessEvents;
using Table = std::map<std::uint32_t, std::string>;

void AddTo(void* context, std::uint32_t pid, const char* name, std::size_t length) {
  (*static_cast<Table*>(context))[pid] = std::string(name, length);
}

std::optional<Table> Copy(ProcessEvents& events) {
  Table table;
  if (!events.Copy(AddTo, &table)) return std::nullopt;
  return table;
}

Table Scan() {
  Table table;
  const int dir = platform::posix::OpenProcDirectory();
  EXPECT_GE(dir, 0);
  EXPECT_TRUE(platform::posix::ScanProcesses(
      dir,
      [](void* c, std::uint32_t pid, const char* name, std::size_t length, bool) {
        AddTo(c, pid, name, length);
      },
      &table));
  close(dir);
  return table;
}

std::optional<std::string> NameIn(const Table& table, pid_t pid) {
  const auto found = table.find(static_cast<std::uint32_t>(pid));
  if (found == table.end()) return std::nullopt;
  return found->second;
}

// The kernel's own threads: the names of its workqueue workers change with the work they do, with
// no event; the table keeps the name they had when they started.
bool KernelThread(std::uint32_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const auto shut = line.rfind(')');
  if (shut == std::string::npos) return false;
  unsigned long long flags = 0;
  std::sscanf(line.c_str() + shut + 1, " %*c %*d %*d %*d %*d %*d %llu", &flags);
  return (flags & 0x00200000ull) != 0;
}

class PosixProcessEvents : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "the kernel's process events need root (CAP_NET_ADMIN): skipped, not root";
    if (!Copy(events_))
      GTEST_SKIP() << "the kernel's process connector cannot be used here: skipped";
  }

  // Waits until a full scan and the table both give `expected` for `pid`.
  void ExpectListed(pid_t pid, const std::optional<std::string>& expected) {
    std::optional<std::string> scanned, kept;
    EXPECT_TRUE(WaitFor([&] {
      scanned = NameIn(Scan(), pid);
      kept = NameIn(Copy(events_).value_or(Table{}), pid);
      return scanned == expected && kept == expected;
    })) << "pid "
        << pid << ": scan " << scanned.value_or("(none)") << ", table " << kept.value_or("(none)")
        << ", expected " << expected.value_or("(none)");
  }

  // Every process whose listing the table gives the same before and after a scan is listed the same
  // way by the scan (the machine is busy: others start and end processes meanwhile).
  void ExpectTheTableIsTheScan() {
    const Table before = Copy(events_).value_or(Table{});
    const Table scan = Scan();
    const Table after = Copy(events_).value_or(Table{});
    std::size_t compared = 0;
    for (const Table* side : {&before, &scan}) {
      for (const auto& [pid, name] : *side) {
        const auto b = NameIn(before, static_cast<pid_t>(pid)),
                   a = NameIn(after, static_cast<pid_t>(pid));
        if (b != a) continue;
        const auto s = NameIn(scan, static_cast<pid_t>(pid));
        if (b.has_value() && s.has_value() && KernelThread(pid)) continue;
        EXPECT_EQ(b, s) << "pid " << pid;
        ++compared;
      }
    }
    EXPECT_GT(compared, 10u);
  }

  ProcessEvents events_;
};

TEST_F(PosixProcessEvents, TheTableFollowsForksExecsRenamesAndEnds) {
  const std::string ours = NameIn(Scan(), getpid()).value_or("?");
  char dir[] = "/tmp/vorlend-events-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string link = std::string(dir) + "/execd.exe";
  ASSERT_EQ(symlink("/bin/sleep", link.c_str()), 0);

  // A fork is listed under its parent's name, then under the names it takes.
  ForkedChild renamed([] { prctl(PR_SET_NAME, "renamed.exe"); });
  ForkedChild execd([&] { execl(link.c_str(), "execd.exe", "60", static_cast<char*>(nullptr)); });
  ForkedChild ended([] { _exit(0); });
  ForkedChild killed([] {});
  static int last[2];  // the byte that ends the second thread
  ASSERT_EQ(pipe(last), 0);
  ForkedChild threads([] {
    prctl(PR_SET_NAME, "threads.exe");
    pthread_t thread;
    pthread_create(
        &thread, nullptr,
        [](void*) -> void* {
          char go;
          if (read(last[0], &go, 1) != 1) {
          }
          syscall(SYS_exit, 0);  // the last thread: the process ends with it
          return nullptr;
        },
        nullptr);
    syscall(SYS_exit, 0);  // only the first thread ends
  });
  for (ForkedChild* child : {&renamed, &execd, &ended, &killed, &threads})
    ExpectListed(child->pid(), ours);

  renamed.Go();
  ExpectListed(renamed.pid(), std::string("renamed.exe"));
  // An exec keeps the process id and changes the name.
  execd.Go();
  ExpectListed(execd.pid(), std::string("execd.exe"));
  // Ended and not reaped yet, or ended and reaped: not listed any more.
  ended.Go();
  ExpectListed(ended.pid(), std::nullopt);
  killed.KillAndReap();
  ExpectListed(killed.reaped(), std::nullopt);
  // The first thread ends, the process runs on in its second one; then that one ends too.
  threads.Go();
  ExpectListed(threads.pid(), std::string("threads.exe"));
  ASSERT_EQ(write(last[1], "g", 1), 1);
  ExpectListed(threads.pid(), std::nullopt);

  ExpectTheTableIsTheScan();
  // All of it came from events: the table was built from /proc once.
  EXPECT_EQ(events_.FullScans(), 1u);
  close(last[0]);
  close(last[1]);
  unlink(link.c_str());
  rmdir(dir);
}

TEST_F(PosixProcessEvents, LostEventsAreMadeUpByAFullScan) {
  // A receive buffer as small as the kernel allows: a burst of processes overflows it.
  ProcessEvents small(1);
  ASSERT_TRUE(Copy(small));
  ASSERT_EQ(small.FullScans(), 1u);
  ForkedChild renamed([] { prctl(PR_SET_NAME, "burst.exe"); });
  renamed.Go();
  std::vector<pid_t> gone;
  for (int i = 0; i < 300; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    gone.push_back(pid);
  }
  for (pid_t pid : gone) waitpid(pid, nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return NameIn(Scan(), renamed.pid()) == std::string("burst.exe"); }));

  const auto table = Copy(small);
  ASSERT_TRUE(table);
  EXPECT_GE(small.FullScans(), 2u);
  EXPECT_EQ(NameIn(*table, renamed.pid()), std::string("burst.exe"));
  const std::string ours = NameIn(Scan(), getpid()).value_or("?");
  for (pid_t pid : gone) {
    // An id may have been taken again by a process of someone else meanwhile: then it is listed
    // under that one's name, never under ours.
    const auto name = NameIn(*table, pid);
    if (name) {
      EXPECT_NE(*name, ours) << pid;
    }
  }
}

// Without the privilege the connector refuses the subscription; snapshots then scan /proc.
TEST(PosixProcessEventsFallBack, WithoutThePrivilegeSnapshotsScanProc) {
  const auto check = [] {
    ProcessEvents events;
    Table table;
    if (events.Copy(AddTo, &table)) return 1;
    if (events.FullScans() != 0) return 2;
    platform::ProcessSnapshot s = platform::OpenProcessSnapshot();
    if (s == nullptr) return 3;
    platform::ProcessEntry e;
    int found = 4;
    for (bool more = platform::FirstProcess(s, &e); more; more = platform::NextProcess(s, &e))
      if (e.processId == static_cast<std::uint32_t>(getpid()) &&
          std::strcmp(e.exeFile, "unprivileged") == 0)
        found = 0;
    platform::CloseProcessSnapshot(s);
    return found;
  };
  if (geteuid() != 0) {
    prctl(PR_SET_NAME, "unprivileged");
    EXPECT_EQ(check(), 0);
    return;
  }
  // As root, a child that gives its privileges up (nobody's ids) is the unprivileged agent.
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_NAME, "unprivileged");
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    _exit(check());
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: events were had, 2: scanned in the table, 3: no snapshot, 4: not listed, 9: setuid";
}

}  // namespace
