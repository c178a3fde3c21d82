// The enforcement operations on the real Linux platform: what the customer would see on standard
// output, and what happens to real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "enforce/LockDown.h"
#include "enforce/NetworkProbe.h"
#include "enforce/Notices.h"
#include "enforce/Privileges.h"
#include "enforce/ProcessTermination.h"
#include "support/CapturedStdout.h"
#include "support/SleepingChild.h"

TEST(LinuxEnforcement, HooksFailWithTheirBoxOnThisThread) {
  CapturedStdout out;
  InstallHook();
  EXPECT_EQ(hookClavier, nullptr);
  EXPECT_EQ(hookSouris, nullptr);
  EXPECT_EQ(out.Text(1), "VaroVoza Zizuzev: Failed to install Hook\n");
  UnInstallHook();
}

TEST(LinuxEnforcement, EndProcessKillsThenTheNoticeLineFollows) {
  const pid_t child = SleepingChild();
  CapturedStdout out;
  EndProcess(
      child,
      new SWParam(
          "Vous ne pouvez pas utiliser l'application msmsgs.exe, car vous n'\xEAtes pas abonn\xE9 "
          "\xE0 celui-ci.\n",
          "Information compte"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(
      out.Text(1),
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
