// The agent's own files on Linux: created for their owner alone, appended and replaced whole, read
// back, and judged exposed when group or others may read them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/PrivateFiles.h"

namespace {

// Each test gets a fresh folder under /tmp. It is set to 0755, which test 562 treats as not
// exposing its files.
class PosixPrivateFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlend-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  void TearDown() override {
    unlink(path().c_str());
    // Also removes any sibling with the ".new" suffix, so no leftover survives the test.
    unlink((path() + ".new").c_str());
    rmdir(dir.c_str());
  }
  std::string path() const { return dir + "/vorlend.journal"; }
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type. If stat
  // fails, the zeroed struct gives 0.
  static mode_t Mode(const std::string& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  std::string dir;
};

// Reading reports Missing before the file exists. The first append creates it as 0600, and a
// replace keeps 0600. Appending into a folder that does not exist fails rather than creating it.
TEST_F(PosixPrivateFiles, AppendedReplacedAndReadBack) {
  std::string bytes;
  EXPECT_EQ(platform::ReadWholeFile(path(), bytes), platform::FileRead::Missing);
  ASSERT_TRUE(platform::AppendDurably(path(), "one\n"));
  EXPECT_EQ(Mode(path()), 0600u);
  ASSERT_TRUE(platform::AppendDurably(path(), "two\n"));
  ASSERT_EQ(platform::ReadWholeFile(path(), bytes), platform::FileRead::Read);
  EXPECT_EQ(bytes, "one\ntwo\n");
  ASSERT_TRUE(platform::ReplaceDurably(path(), "three\n"));
  EXPECT_EQ(Mode(path()), 0600u);
  ASSERT_EQ(platform::ReadWholeFile(path(), bytes), platform::FileRead::Read);
  EXPECT_EQ(bytes, "three\n");
  EXPECT_FALSE(platform::AppendDurably(dir + "/no-such-folder/x", "y"));
}

TEST_F(PosixPrivateFiles, ASecretOthersMayReadIsExposed) {
  // Only root-owned files and folders can pass the check.
  if (geteuid() != 0) GTEST_SKIP() << "the files made here must be root's";
  ASSERT_TRUE(platform::AppendDurably(path(), "token = t\n"));
  EXPECT_EQ(platform::FindSecretExposed(path()), "");
  // 0640 lets the group read, 0604 lets others read, and 0620 lets the group write; each is
  // reported with the file's path.
  for (const mode_t mode : {0640, 0604, 0620}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(path().c_str(), mode), 0);
    EXPECT_EQ(platform::FindSecretExposed(path()), path());
  }
  ASSERT_EQ(chmod(path().c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0775), 0);
  // With the file back at 0600, a group-writable folder is reported as the folder.
  EXPECT_EQ(platform::FindSecretExposed(path()), dir);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  // A file that does not exist is reported as itself.
  EXPECT_EQ(platform::FindSecretExposed(dir + "/missing.conf"), dir + "/missing.conf");
}

}  // namespace
