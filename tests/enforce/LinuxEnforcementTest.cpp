// The enforcement operations on the real Linux platform: what the customer would see on standard
// output, and what happens to real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "enforce/LockDown.h"
#include "enforce/NetworkProbe.h"
#include "enforce/Notices.h"
#include "enforce/Privileges.h"
#include "enforce/ProcessTermination.h"

namespace {

// Standard output into a file while the scope lasts; Text() waits for lines written by notice
// threads.
class CapturedStdout {
 public:
  CapturedStdout() {
    std::fflush(stdout);
    char path[] = "/tmp/vorlend-notices-XXXXXX";
    fd_ = mkstemp(path);
    path_ = path;
    saved_ = dup(STDOUT_FILENO);
    dup2(fd_, STDOUT_FILENO);
  }
  ~CapturedStdout() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(fd_);
    unlink(path_.c_str());
  }
  std::string Text(std::size_t lines) {
    std::string all;
    for (int i = 0; i < 3000; ++i) {
      std::ifstream f(path_);
      std::stringstream s;
      s << f.rdbuf();
      all = s.str();
      std::size_t n = 0;
      for (char c : all) n += c == '\n';
      if (n >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
  }

 private:
  std::string path_;
  int fd_ = -1;
  int saved_ = -1;
};

}  // namespace

TEST(LinuxEnforcement, HooksFailWithTheirBoxOnThisThread) {
  CapturedStdout out;
  InstallHook();
  EXPECT_EQ(hookClavier, nullptr);
  EXPECT_EQ(hookSouris, nullptr);
  EXPECT_EQ(out.Text(1), "VaroVoza Zizuzev: Failed to install Hook\n");
  UnInstallHook();
}

TEST(LinuxEnforcement, EndProcessKillsThenTheNoticeLineFollows) {
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  CapturedStdout out;
  EndProcess(child,
             new SWParam("Vous ne pouvez pas utiliser l'application msmsgs.exe, car vous n'\xEAtes pas abonn\xE9 "
                         "\xE0 celui-ci.\n",
                         "Information compte"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(out.Text(1),
            "Information compte: Vous ne pouvez pas utiliser l'application msmsgs.exe, car vous n'\xC3\xAAtes pas "
            "abonn\xC3\xA9 \xC3\xA0 celui-ci.\\n\n");

  // Gone now: nothing more is written.
  EndProcess(child, new SWParam("rien", "Information compte"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(out.Text(1).find("rien"), std::string::npos);
}

TEST(LinuxEnforcement, TheConfiguredServerIsNotAnAddress) {
  // "[demo]" is not a dotted address: the probe answers false without waiting.
  EXPECT_FALSE(CheckNetwork());
}

TEST(LinuxEnforcement, RootIsAnAdministrator) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as root only";
  EXPECT_TRUE(IsUserAdmin());
}
