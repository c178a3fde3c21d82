// The tests' real users: an account that was there before a test is borrowed and left exactly as
// it was, and one that belongs to the system is refused with a reason.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/RealUser.h"

namespace {

// Runs the command through the shell with its output and errors thrown away. The result is true
// only when the shell's status is 0, so a command that is missing and a command that failed both
// read as false.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns the whole file as one string. A file that cannot be opened gives "" because the stream
// then yields no characters.
std::string Contents(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(RealUserAccounts, SystemAccountsAreRefusedOrdinaryOnesTaken) {
  struct Case {
    uid_t uid;
    gid_t gid;
    bool refused;
  };
  // The rows probe each side of the refusal rule. Root's uid or root's gid on its own is enough to
  // refuse. 999 is refused while 1000 is taken, and 65534 is refused even though it lies far above
  // the ordinary range.
  const Case cases[] = {
      {0, 0, true},          // root
      {1500, 0, true},       // root's group
      {0, 1500, true},       // root's id in another group
      {1, 1, true},          // daemon
      {999, 999, true},      // the last id kept for system accounts
      {65534, 65534, true},  // nobody
      {1000, 1000, false},   // the first ordinary account
      {60001, 100, false},   // ordinary, in the "users" group
  };
  for (const Case& c : cases) {
    // A refusal is any non-empty reason. The ids are streamed with a failure so the row that broke
    // is named.
    EXPECT_EQ(!RefusalForExistingAccount(c.uid, c.gid).empty(), c.refused)
        << "uid " << c.uid << " gid " << c.gid;
  }
}

// This test runs without root as well. The refusal has to come before any attempt to create the
// account, and its reason has to contain the word "root".
TEST(RealUserAccounts, RootIsNeverBorrowed) {
  RealUser user("root");
  EXPECT_FALSE(user.usable());
  EXPECT_FALSE(user.created());
  EXPECT_NE(user.refusal().find("root"), std::string::npos) << user.refusal();
}

TEST(RealUserAccounts, AnAccountThatExistedStaysWithItsFiles) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to create an account";
  // The pid in the name keeps parallel runs on a shared machine from colliding. useradd makes the
  // account before RealUser sees it, so RealUser has to borrow it rather than create it.
  const std::string name = "vorlendkeep" + std::to_string(getpid());
  char home[] = "/tmp/vorlend-keep-XXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  ASSERT_TRUE(Shell("useradd --no-create-home --home-dir " + std::string(home) +
                    " --shell /usr/sbin/nologin " + name));
  const passwd* before = getpwnam(name.c_str());
  ASSERT_NE(before, nullptr);
  const uid_t uid = before->pw_uid;
  const std::string file = std::string(home) + "/notes.txt";
  // The file is owned by the account and stands for its own data, which has to come through the
  // test unchanged: owner, place and contents are all checked after the scope ends.
  std::ofstream(file) << "the customer's own notes\n";
  ASSERT_EQ(chown(file.c_str(), uid, before->pw_gid), 0);

  {
    // The inner scope ends both RealUser and ProgramAs before the checks below. Their destructors
    // have therefore run, and any removal of the account or its files would already have happened.
    RealUser user(name);
    ASSERT_TRUE(user.usable()) << user.refusal();
    EXPECT_FALSE(user.created());
    EXPECT_EQ(user.uid(), uid);
    ProgramAs program(user, "vorlendkeep");
    EXPECT_TRUE(program.listed());
  }

  const passwd* after = getpwnam(name.c_str());
  ASSERT_NE(after, nullptr) << "the account was removed";
  EXPECT_EQ(after->pw_uid, uid);
  EXPECT_EQ(std::string(after->pw_dir), home);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0) << "the account's file is gone";
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(Contents(file), "the customer's own notes\n");

  // Cleanup is this test's own job, because RealUser leaves a borrowed account in place. The
  // results of these three calls are ignored.
  Shell("userdel " + name);
  unlink(file.c_str());
  rmdir(home);
}

TEST(RealUserAccounts, AnAccountCreatedForTheTestGoesWithIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to create an account";
  const std::string name = "vorlendgone" + std::to_string(getpid());
  // The account must not exist beforehand. If it did, RealUser would borrow it and created() would
  // be false.
  ASSERT_EQ(getpwnam(name.c_str()), nullptr);
  {
    RealUser user(name);
    ASSERT_TRUE(user.usable()) << user.refusal();
    EXPECT_TRUE(user.created());
    EXPECT_NE(getpwnam(name.c_str()), nullptr);
  }
  // Leaving the scope ran the destructor, which removes an account that RealUser created.
  EXPECT_EQ(getpwnam(name.c_str()), nullptr);
}
