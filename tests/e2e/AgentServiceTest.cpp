// As root, end to end: the real vorlend agent runs as a Linux service under this test (the test
// plays the service manager) while real users log on, and its notices arrive on standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/NotifySocket.h"
#include "support/RealUser.h"

namespace {

class AgentAsService : public ::testing::Test {
protected:
  void SetUp() override {
    if (!RunningAsRoot())
      GTEST_SKIP() << "needs root to create customers as real users of this machine";
  }

  // The customer logs on (a shell of theirs), the agent runs as a service for `runMs` and is
  // stopped; its notices come back with the time each arrived.
  void RunWithCustomer(const char* name, int runMs, std::vector<ChildProcess::Line>* lines) {
    RealUser customer(name);
    ASSERT_TRUE(customer.usable()) << customer.refusal();
    ProgramAs shell(customer, "explorer.exe");
    ASSERT_TRUE(shell.listed());
    if (!WaitUntilOnlyOurs("explorer.exe", shell.pid(), 60000)) {
      GTEST_SKIP() << "another program named explorer.exe keeps running on this machine";
    }

    NotifySocket manager("/tmp/vorlend-admission-notify-" + std::to_string(getpid()));
    ASSERT_TRUE(manager.bound());
    ChildProcess agent(VORLEND_BINARY, {{}, {{"NOTIFY_SOCKET", manager.path()}}, ""});
    ASSERT_EQ(manager.Receive(30000), "READY=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    EXPECT_EQ(agent.Stop(30000), 0);
    EXPECT_EQ(manager.Receive(5000), "STOPPING=1");
    *lines = agent.Lines();
  }
};

const char kUnavailableLine[] =
    "Service indisponible: Veuillez nous excuser nos services sont momentann\xC3\xA9ment indisponibles.\\nMerci de "
    "pr\xC3\xA9venir l'\xC3\xA9quipe technique";

TEST_F(AgentAsService, AnUnavailableAccountIsToldAgainAboutEveryFourSeconds) {
  std::vector<ChildProcess::Line> lines;
  RunWithCustomer("999999000", 10500, &lines);
  if (HasFatalFailure() || IsSkipped()) return;

  ASSERT_GE(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_EQ(line.text, kUnavailableLine);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(lines[i].at - lines[i - 1].at);
    EXPECT_GE(gap.count(), 3500) << "notice " << i;
    EXPECT_LE(gap.count(), 6000) << "notice " << i;
  }
}

TEST_F(AgentAsService, AnOrdinaryAccountIsAdmittedInSilence) {
  std::vector<ChildProcess::Line> lines;
  RunWithCustomer("1000000025", 4000, &lines);
  if (HasFatalFailure() || IsSkipped()) return;
  for (const auto& line : lines) ADD_FAILURE() << "unexpected output: " << line.text;
}

}  // namespace
