// As root: a real user created by the test runs a program named "explorer.exe"; the logged-on user
// lookup the user watch asks finds that user through the Linux platform.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ProcessOwner.h"
#include "platform/ProcessSnapshot.h"
#include "process/LoggedOnUser.h"
#include "support/RealUser.h"

namespace {

std::uint32_t Pid(const ProgramAs& program) { return static_cast<std::uint32_t>(program.pid()); }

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
    if (!RunningAsRoot())
      GTEST_SKIP() << "needs root to create a user and run a process as that user";
    if (std::system("command -v useradd >/dev/null") != 0)
      GTEST_SKIP() << "useradd is not installed";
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
  ASSERT_TRUE(user.usable()) << user.refusal();
  ProgramAs shell(user, "explorer.exe");
  ASSERT_TRUE(shell.listed());

  char name[31];
  ASSERT_TRUE(GetUserProcess(Pid(shell), name));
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
    if (first == Pid(shell)) {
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
  ProgramAs shell(unknown, unknown, "explorer.exe");
  ASSERT_TRUE(shell.listed());
  char name[31];
  EXPECT_FALSE(GetUserProcess(Pid(shell), name));
}

TEST_F(RealUserWatch, ANameLongerThanThirtyCharactersIsNobody) {
  RealUser user(UserName(31));
  if (!user.usable()) GTEST_SKIP() << "this system's useradd refuses 31-character names";
  ProgramAs shell(user, "explorer.exe");
  ASSERT_TRUE(shell.listed());
  char name[31];
  EXPECT_FALSE(GetUserProcess(Pid(shell), name));
}

}  // namespace
