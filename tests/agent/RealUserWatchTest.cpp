// As root: a real user created by the test runs a program named "explorer.exe"; the user watch
// finds that user as the logged-on one through the Linux platform.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "agent/UserWatch.h"
#include "platform/ProcessOwner.h"
#include "platform/ProcessSnapshot.h"

namespace {

bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A user of the machine for the length of the test.
class RealUser {
 public:
  explicit RealUser(std::string name) : name_(std::move(name)) {
    RunCommand("userdel " + name_);
    created_ = RunCommand("useradd --no-create-home --shell /usr/sbin/nologin " + name_);
  }
  ~RealUser() {
    if (created_) RunCommand("userdel " + name_);
  }
  bool created() const { return created_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return getpwnam(name_.c_str())->pw_uid; }
  gid_t gid() const { return getpwnam(name_.c_str())->pw_gid; }

 private:
  std::string name_;
  bool created_ = false;
};

// A copy of sleep called explorer.exe, run as the given user.
class Shell {
 public:
  Shell(uid_t uid, gid_t gid) {
    char dir[] = "/tmp/vorlend-shell-XXXXXX";
    dir_ = mkdtemp(dir);
    chmod(dir_.c_str(), 0755);
    path_ = dir_ + "/explorer.exe";
    EXPECT_TRUE(RunCommand("cp /bin/sleep " + path_));
    pid_ = fork();
    if (pid_ == 0) {
      if (setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
      execl(path_.c_str(), "explorer.exe", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && Comm() != "explorer.exe"; ++i) usleep(10000);
  }
  ~Shell() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  std::string Comm() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/comm");
    std::string s;
    std::getline(f, s);
    return s;
  }
  std::string dir_, path_;
  pid_t pid_ = -1;
};

// The first "explorer.exe" after the snapshot's first entry, as the watch looks for it.
std::uint32_t FirstShell() {
  platform::ProcessSnapshot s = platform::OpenProcessSnapshot();
  platform::ProcessEntry e;
  platform::FirstProcess(s, &e);
  std::uint32_t found = 0;
  while (platform::NextProcess(s, &e)) {
    if (std::string(e.exeFile) == "explorer.exe") {
      found = e.processId;
      break;
    }
  }
  platform::CloseProcessSnapshot(s);
  return found;
}

class RealUserWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to create a user and run a process as that user";
    if (!RunCommand("command -v useradd")) GTEST_SKIP() << "useradd is not installed";
  }
  // Unique per run, so parallel runs do not meet.
  static std::string UserName(std::size_t length) {
    std::string name = "vw" + std::to_string(getpid()) + "x";
    name.resize(length, 'q');
    return name;
  }
};

TEST_F(RealUserWatch, TheShellsOwnerIsTheLoggedOnUser) {
  RealUser user(UserName(30));  // the longest name the watch takes
  ASSERT_TRUE(user.created()) << "useradd failed";
  Shell shell(user.uid(), user.gid());

  char name[31];
  ASSERT_TRUE(GetUserProcess(shell.pid(), name));
  EXPECT_EQ(std::string(name), user.name());

  // Should another shell run meanwhile, the first in the snapshot decides: compare with that one,
  // taken while the snapshot stays the same.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint32_t first = FirstShell();
    ASSERT_NE(first, 0u);
    char expected[31];
    const bool known = GetUserProcess(first, expected);
    const bool found = GetLoggedOnUser(name);
    if (FirstShell() != first) continue;
    ASSERT_TRUE(known);
    ASSERT_TRUE(found);
    EXPECT_STREQ(name, expected);
    if (first == shell.pid()) {
      EXPECT_EQ(std::string(name), user.name());
    }
    return;
  }
  FAIL() << "the machine's shells kept changing";
}

TEST_F(RealUserWatch, AnOwnerWithoutAccountIsNobody) {
  // A user id that the user database does not know (like a deleted account's).
  uid_t unknown = 61000 + static_cast<uid_t>(getpid() % 1000);
  while (getpwuid(unknown) != nullptr) ++unknown;
  Shell shell(unknown, unknown);
  char name[31];
  EXPECT_FALSE(GetUserProcess(shell.pid(), name));
}

TEST_F(RealUserWatch, ANameLongerThanThirtyCharactersIsNobody) {
  RealUser user(UserName(31));
  if (!user.created()) GTEST_SKIP() << "this system's useradd refuses 31-character names";
  Shell shell(user.uid(), user.gid());
  char name[31];
  EXPECT_FALSE(GetUserProcess(shell.pid(), name));
}

}  // namespace
