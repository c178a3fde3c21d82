// Termination with a notice, forced logoff and the reachability probe on the fake platform.
#include <gtest/gtest.h>

#include "NoticeFixture.h"
#include "enforce/NetworkProbe.h"
#include "enforce/Notices.h"
#include "enforce/ProcessTermination.h"
#include "enforce/SessionLogoff.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBox.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeProcessTermination.h"
#include "fakes/FakeTcpProbe.h"
#include "fakes/FakeThreads.h"
#include "fakes/FakeUserLogoff.h"

namespace box = fake::message_box;
namespace procs = fake::processes;
namespace term = fake::termination;

namespace {

class Enforcement : public NoticeTest {
protected:
  void SetUp() override {
    NoticeTest::SetUp();
    procs::Set({{1, "init", ""},
                {20, "explorer.exe", "1000000025"},
                {21, "winword.exe", "1000000025"},
                {30, "sshd", "root"}});
  }
  // Builds a new notice record on each call, since every EndProcess call is handed its own record.
  static SWParam* Notice() {
    return new SWParam(
        "Votre cr\xE9"
        "dit pour l'application Microsoft Word est \xE9puis\xE9!",
        "Information compte");
  }
};

}  // namespace

// The termination is recorded and the process gone before the box is awaited; no sleep and no open
// handle may remain afterwards.
TEST_F(Enforcement, EndProcessTerminatesThenTellsWhy) {
  EndProcess(21, Notice());
  ASSERT_EQ(term::Terminations().size(), 1u);
  EXPECT_EQ(term::Terminations()[0].id, 21u);
  EXPECT_FALSE(procs::Find(21, nullptr));
  ASSERT_TRUE(box::WaitForBoxes(1));
  EXPECT_EQ(box::Boxes()[0].caption, "Information compte");
  EXPECT_TRUE(fake::clock::Sleeps().empty());  // no pause
  EXPECT_EQ(term::OpenHandles(), 0);
}

// A null record still terminates the process, but no notice thread is started.
TEST_F(Enforcement, EndProcessWithoutARecordShowsNothing) {
  EndProcess(21, nullptr);
  EXPECT_EQ(term::Terminations().size(), 1u);
  EXPECT_TRUE(fake::threads::StartTimes().empty());
}

TEST_F(Enforcement, AProcessThatCannotBeOpenedIsLeftAloneInSilence) {
  // Gone already, out of reach, and ids that name no single process: nothing is terminated,
  // nothing is shown, and (under the sanitizer build) no record is left behind.
  term::DenyOpen(30);
  // 99 names no process, 30 is refused when opened, 0 and -1 name no single process; each call
  // must return without terminating or showing anything.
  for (int id : {99, 30, 0, -1}) {
    SCOPED_TRACE(id);
    EndProcess(id, Notice());
  }
  EXPECT_TRUE(term::Terminations().empty());
  EXPECT_TRUE(fake::threads::StartTimes().empty());
  EXPECT_TRUE(procs::Find(30, nullptr));
  EXPECT_EQ(term::OpenHandles(), 0);
}

// Even when the termination itself is refused, the process stays listed, the notice is still shown
// and the handle is still closed.
TEST_F(Enforcement, ARefusedTerminationStillShowsTheNotice) {
  term::RefuseTerminate(21);
  EndProcess(21, Notice());
  EXPECT_TRUE(procs::Find(21, nullptr));
  EXPECT_TRUE(box::WaitForBoxes(1));
  EXPECT_EQ(term::OpenHandles(), 0);
}

// Only the customer owning the running explorer.exe is logged off: pids 20 and 21 go, root's sshd
// stays.
TEST_F(Enforcement, LogoffEndsTheLoggedOnUsersProcesses) {
  EXPECT_TRUE(CloseWindowsSession());
  EXPECT_EQ(fake::logoff::Requests(), std::vector<std::string>{"1000000025"});
  EXPECT_FALSE(procs::Find(20, nullptr));
  EXPECT_FALSE(procs::Find(21, nullptr));
  EXPECT_TRUE(procs::Find(30, nullptr));

  // Nobody logged on any more: nothing to log off.
  EXPECT_FALSE(CloseWindowsSession());
  EXPECT_EQ(fake::logoff::Requests().size(), 1u);
}

// With the logoff refused, the call reports false and Word keeps running.
TEST_F(Enforcement, ARefusedLogoffIsReported) {
  fake::logoff::Refuse(true);
  EXPECT_FALSE(CloseWindowsSession());
  EXPECT_TRUE(procs::Find(21, nullptr));
}

// The first probe fails by default and the second succeeds after SetReachable, each one attempt
// with no sleep; the target is "[demo]" on port 0.
TEST_F(Enforcement, OneProbeOfTheConfiguredServer) {
  EXPECT_FALSE(CheckNetwork());
  fake::tcp_probe::SetReachable(true);
  EXPECT_TRUE(CheckNetwork());
  const auto probes = fake::tcp_probe::Probes();
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].address, "[demo]");
  EXPECT_EQ(probes[0].port, 0);
  EXPECT_TRUE(fake::clock::Sleeps().empty());
}

// With 5000 passed, probes run at 0, 1000 and 2000 ms with a 1000 ms sleep between them; after the
// third failure one notice thread starts at 2000 and the caller pauses 2000 ms from that time.
TEST_F(Enforcement, RetryingProbeThreeTimesThenOneNoticeAndAPause) {
  EXPECT_FALSE(CheckNetwork(5000UL));
  const auto probes = fake::tcp_probe::Probes();
  ASSERT_EQ(probes.size(), 3u);
  EXPECT_EQ(probes[0].at, 0u);
  EXPECT_EQ(probes[1].at, 1000u);
  EXPECT_EQ(probes[2].at, 2000u);
  ASSERT_TRUE(box::WaitForBoxes(1));
  ASSERT_TRUE(fake::threads::WaitUntilIdle());
  const auto boxes = box::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Service indisponible");
  EXPECT_EQ(boxes[0].text,
            "1.Veuillez nous excuser nos services sont momentann\xE9ment indisponibles.\n"
            "Merci de pr\xE9venir l'\xE9quipe technique");
  EXPECT_EQ(fake::threads::StartTimes(), std::vector<std::uint64_t>{2000});
  const auto sleeps = fake::clock::Sleeps();
  ASSERT_EQ(sleeps.size(), 3u);
  EXPECT_EQ(sleeps[0].ms, 1000u);
  EXPECT_EQ(sleeps[1].ms, 1000u);
  EXPECT_EQ(sleeps[2].at, 2000u);
  EXPECT_EQ(sleeps[2].ms, 2000u);
}

// A failure then a success costs one 1000 ms sleep, and the success starts no notice thread; an
// immediate success leaves the fake clock at 1000.
TEST_F(Enforcement, RetryingProbeAnswersAtTheFirstSuccess) {
  fake::tcp_probe::SetAnswers({false, true});
  EXPECT_TRUE(CheckNetwork(0UL));
  EXPECT_EQ(fake::tcp_probe::Probes().size(), 2u);
  EXPECT_EQ(fake::clock::Now(), 1000u);
  EXPECT_TRUE(fake::threads::StartTimes().empty());

  fake::tcp_probe::SetAnswers({true});
  EXPECT_TRUE(CheckNetwork(0UL));
  EXPECT_EQ(fake::clock::Now(), 1000u);  // at once
}
