// The vorlend executable's command line as a real process: the banner, the commands that print
// nothing, installation and removal of the systemd unit from a chosen current directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

// The exact six lines expected from each banner command, byte for byte.
const char kBanner[] =
    "------------------------------------\n"
    " vorlend.exe v 1.1.2 [demo]\n"
    " Host server [demo]\n"
    " Port server 0\n"
    " Generate log file NO\n"
    "------------------------------------\n";

// A missing file reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// lstat counts a symbolic link as present even when its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// -i registers only a program of root's in folders of root's (this build's, when run as root).
const char kInstallNeedsRoot[] = "-i accepts only a program of root's; run as root";

// Each test gets a new unit folder through VORLEND_SYSTEMD_UNIT_DIR, and TearDown removes it.
class CommandLine : public ::testing::Test {
protected:
  void SetUp() override {
    units_ = MakeTempDir();
    ASSERT_FALSE(units_.empty());
  }
  void TearDown() override { RemoveTree(units_); }
  // An empty cwd runs the program in the test's own current directory.
  Finished Vorlend(std::vector<std::string> args, const std::string& cwd = "") {
    return RunToEnd(VORLEND_BINARY, {std::move(args), {{"VORLEND_SYSTEMD_UNIT_DIR", units_}}, cwd});
  }
  std::string units_;
};

TEST_F(CommandLine, TheBannerCommandsPrintSixLines) {
  for (const char* command : {"-h", "-m", "--help"}) {
    SCOPED_TRACE(command);
    const Finished f = Vorlend({command});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, kBanner);
    EXPECT_EQ(f.err, "");
  }
}

TEST_F(CommandLine, EverythingElsePrintsNothingAndExitsZero) {
  // Different case, extra or leading arguments, stray spaces and unknown options must all be
  // silent and exit 0.
  const std::vector<std::vector<std::string>> lines = {
      {},          {""},        {"-H"},       {"-help"}, {"help"}, {"--HELP"}, {"-hh"},
      {"-h", "x"}, {"x", "-h"}, {"-i", "-i"}, {"-x"},    {"-s"},   {"-S"},     {"-u"},
      {"-"},       {"--"},      {"-h "},      {" -h"},   {"-U"},   {"/?"},
  };
  for (const auto& args : lines) {
    std::string shown;
    // Each argument is shown in brackets, so an empty argument appears as "[]".
    for (const auto& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const Finished f = Vorlend(args);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, "");
  }
  // None of them installed anything.
  EXPECT_FALSE(Exists(units_ + "/vorlend.service"));
}

TEST_F(CommandLine, InstallWritesTheUnitForTheCurrentDirectoryAndRemoveDeletesIt) {
  // The install is refused to non-root users, so this test only runs as root.
  if (geteuid() != 0) GTEST_SKIP() << kInstallNeedsRoot;
  // The current directory is where the service runs from, not where this executable lies.
  const std::string cwd = MakeTempDir();
  const std::string unit = units_ + "/vorlend.service";
  const std::string wanted = units_ + "/multi-user.target.wants/vorlend.service";

  Finished f = Vorlend({"-i"}, cwd);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out + f.err, "");
  const std::string text = Read(unit);
  // The unit must name the program in the directory it was installed from, quoted.
  EXPECT_NE(text.find("\nExecStart=\"" + cwd + "/vorlend\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=notify\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Description=Vorlend Cyber Agent\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nWantedBy=multi-user.target\n"), std::string::npos) << text;
  // Restarted after a crash or a hang.
  for (const char* line : {"\nRestart=always\n", "\nRestartSec=2\n", "\nWatchdogSec=30\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // readlink does not add a terminating zero; the zero-filled buffer and the size minus one
  // provide it.
  char target[4096] = {};
  ASSERT_GT(readlink(wanted.c_str(), target, sizeof target - 1), 0) << "enabled at boot";
  EXPECT_EQ(std::string(target), unit);

  // Installed already: nothing changes, nothing is printed.
  const std::string other = MakeTempDir();
  f = Vorlend({"-i"}, other);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out + f.err, "");
  EXPECT_EQ(Read(unit), text);

  f = Vorlend({"-u"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out + f.err, "");
  EXPECT_FALSE(Exists(unit));
  EXPECT_FALSE(Exists(wanted));

  // Removing what is not there.
  f = Vorlend({"-u"});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out + f.err, "");
  RemoveTree(cwd);
  RemoveTree(other);
}

TEST_F(CommandLine, ACurrentDirectoryWithSpecialCharactersIsQuotedForSystemd) {
  if (geteuid() != 0) GTEST_SKIP() << kInstallNeedsRoot;
  const std::string base = MakeTempDir();
  // The directory name holds %, $ and double quotes to test how each is escaped.
  const std::string cwd = base + "/caf\xC3\xA9 50% $HOME \"x\"";
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  EXPECT_EQ(Vorlend({"-i"}, cwd).status, 0);
  const std::string text = Read(units_ + "/vorlend.service");
  // In the unit file, % is doubled, $ becomes $$, and a double quote gets a backslash; for example
  // "50%" is written "50%%".
  EXPECT_NE(text.find("ExecStart=\"" + base + "/caf\xC3\xA9 50%% $$HOME \\\"x\\\"/vorlend\"\n"),
            std::string::npos)
      << text;
  RemoveTree(base);
}

// This test has no root check; the folder made writable by everyone must be refused whoever runs
// it.
TEST_F(CommandLine, InstallFromAFolderOthersMayWriteIsRefused) {
  // Root would run whatever another user put there.
  const std::string cwd = MakeTempDir();
  ASSERT_EQ(chmod(cwd.c_str(), 0777), 0);
  // The refusal still exits 0; only its message on standard error shows it.
  const Finished f = Vorlend({"-i"}, cwd);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.err, "vorlend: not installed: other users may change " + cwd + "\n");
  EXPECT_FALSE(Exists(units_ + "/vorlend.service"));
  RemoveTree(cwd);
}

// A unit folder that does not exist is neither created nor reported, and the exit status is still
// 0.
TEST_F(CommandLine, AUnitFolderThatCannotBeWrittenInstallsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << kInstallNeedsRoot;
  const Finished f =
      RunToEnd(VORLEND_BINARY, {{"-i"}, {{"VORLEND_SYSTEMD_UNIT_DIR", units_ + "/missing"}}, ""});
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.out + f.err, "");
  EXPECT_FALSE(Exists(units_ + "/missing"));
}

}  // namespace
