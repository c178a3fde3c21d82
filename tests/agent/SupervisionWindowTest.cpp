// The supervision window on the fake platform: its timers, the hand-over to admission, the end
// of the user's session, and the message loop's end.
#include <algorithm>
#include <string>
#include <vector>

#include "AgentTest.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeWindow.h"

using fake::processes::Process;
using fake::window::FindTimer;

namespace {

// The shell defaults to id 500, the id that tests later remove to end the user's session.
const Process kSystem{4, "System", "SYSTEM"};
Process Shell(const char* user, std::uint32_t id = 500) { return {id, "explorer.exe", user}; }

class SupervisionWindow : public AgentTest {
protected:
  // The deadline must be set before WinMain, whose loop runs until the fake window stops it.
  // WinMain's return value is the exit code.
  static int RunAgentUntil(std::uint64_t deadline) {
    fake::window::RunUntil(deadline);
    return WinMain(nullptr, nullptr, nullptr, 0);
  }
  // When the window procedure received timer 1 (a refresh).
  static std::vector<std::uint64_t> Refreshes() {
    return Dispatches(platform::kMsgTimer, false, 1);
  }
  // toTimerProc separates messages handed to a timer procedure from those dispatched to the window
  // procedure. The refresh timer 1 has no procedure, so its messages go to the window procedure.
  static std::vector<std::uint64_t> Dispatches(unsigned message, bool toTimerProc,
                                               std::uintptr_t id) {
    std::vector<std::uint64_t> at;
    for (const auto& d : fake::window::DispatchedMessages())
      if (d.message == message && d.toTimerProc == toTimerProc && d.wParam == id)
        at.push_back(d.at);
    return at;
  }
  // Each time a WM_USERCHANGED was posted, that is, each hand-over of a user to admission.
  static std::vector<std::uint64_t> HandOvers() {
    std::vector<std::uint64_t> at;
    for (const auto& p : fake::window::PostedMessages())
      if (p.message == WM_USERCHANGED) at.push_back(p.at);
    return at;
  }
  // Counting by id shows whether a re-admission armed a second copy of a timer.
  static int TimersWithId(std::uintptr_t id) {
    const auto timers = fake::window::Timers();
    return static_cast<int>(
        std::count_if(timers.begin(), timers.end(), [&](const auto& t) { return t.id == id; }));
  }
};

// Before any admission only timer 3, the watch, runs every 1000 ms on CheckOpenedSession.
TEST_F(SupervisionWindow, CreationHidesTheWindowAndStartsOnlyTheWatch) {
  EXPECT_EQ(RunAgentUntil(0), 0);
  ASSERT_NE(gHWND, nullptr);
  EXPECT_EQ(fake::window::ClassOf(gHWND), "WindowsApp");
  EXPECT_TRUE(fake::window::IsHidden(gHWND));
  const auto timers = fake::window::Timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].id, 3u);
  EXPECT_EQ(timers[0].periodMs, 1000u);
  EXPECT_EQ(timers[0].proc, &CheckOpenedSession);
  EXPECT_EQ(timers[0].window, gHWND);
}

// WinMain returns before any virtual time passes: the clock stays at 0 despite the 5000 ms
// deadline.
TEST_F(SupervisionWindow, AClassThatCannotBeRegisteredEndsAtOnce) {
  fake::window::FailRegisterClass(true);
  fake::processes::Set({kSystem, Shell("1000000025")});
  EXPECT_EQ(RunAgentUntil(5000), 0);
  EXPECT_EQ(gHWND, nullptr);
  EXPECT_TRUE(fake::window::Windows().empty());
  EXPECT_TRUE(fake::window::Timers().empty());
  EXPECT_EQ(fake::clock::Now(), 0u);
}

// Here the loop still runs to its deadline, but with no watch timer no process snapshot is ever
// taken.
TEST_F(SupervisionWindow, AWindowThatCannotBeCreatedLeavesTheLoopIdle) {
  fake::window::FailCreateWindow(true);
  fake::processes::Set({kSystem, Shell("1000000025")});
  EXPECT_EQ(RunAgentUntil(5000), 0);
  EXPECT_EQ(gHWND, nullptr);
  EXPECT_TRUE(fake::window::Timers().empty());
  EXPECT_TRUE(fake::processes::Snapshots().empty());
  EXPECT_EQ(fake::clock::Now(), 5000u);
}

TEST_F(SupervisionWindow, NoRefreshBeforeAnAdmission) {
  fake::processes::Set({kSystem, Shell("admin")});
  RunAgentUntil(10000);
  EXPECT_TRUE(Refreshes().empty());
  EXPECT_EQ(pProcessManager, nullptr);
  // Refresh and consumption timers exist only after an admission; "admin" never produces one.
  EXPECT_EQ(TimersWithId(1) + TimersWithId(2), 0);
  EXPECT_EQ(Dispatches(platform::kMsgTimer, true, 3).size(), 10u);  // the watch, once a second
}

// The watch's first tick at 1000 hands over and admits. Refreshes then come every 200 ms, ten of
// them from 1200 to 3000, and consumption runs at 2000 and 3000.
TEST_F(SupervisionWindow, AnAdmissionStartsRefreshAndConsumption) {
  fake::processes::Set({kSystem, Shell("1000000025")});
  RunAgentUntil(3000);
  EXPECT_EQ(gSessionStatus, 1);
  EXPECT_EQ(gCustomerID, 25);
  EXPECT_EQ(gFormuleID, 3);
  EXPECT_NE(pProcessManager, nullptr);
  const auto timers = fake::window::Timers();
  ASSERT_NE(FindTimer(timers, 1), nullptr);
  EXPECT_EQ(FindTimer(timers, 1)->periodMs, 200u);
  EXPECT_EQ(FindTimer(timers, 1)->proc, nullptr);
  ASSERT_NE(FindTimer(timers, 2), nullptr);
  EXPECT_EQ(FindTimer(timers, 2)->periodMs, 1000u);
  EXPECT_EQ(FindTimer(timers, 2)->proc, &SuiviConsommation);
  EXPECT_EQ(HandOvers(), std::vector<std::uint64_t>{1000});
  // Admitted at 1000: refreshes every 200 ms after it, consumption every second.
  EXPECT_EQ(Refreshes(), (std::vector<std::uint64_t>{1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600,
                                                     2800, 3000}));
  EXPECT_EQ(Dispatches(platform::kMsgTimer, true, 2), (std::vector<std::uint64_t>{2000, 3000}));
}

TEST_F(SupervisionWindow, TwoAdmissionsInARowReuseTheManagerAndTheirTimers) {
  fake::processes::Set({kSystem, Shell("1000000025")});
  CProcessManager* first = nullptr;
  // The manager is kept so it can be compared after the second admission.
  fake::clock::At(1500, [&] { first = pProcessManager; });
  // The customer's shell goes; only the watch notices (no session-end question).
  fake::clock::At(3500, [] { fake::processes::Remove(500); });
  // At 4500 the shell has been gone since 3500, so the status is 2. The customer and timers 1 and
  // 2 are untouched, because only the watch saw the logoff.
  fake::clock::At(4500, [&] {
    EXPECT_EQ(gSessionStatus, 2);
    EXPECT_EQ(TimersWithId(1), 1);
    EXPECT_EQ(TimersWithId(2), 1);
    EXPECT_EQ(gCustomerID, 25);
    // The session-end question while waiting changes nothing and still answers yes.
    EXPECT_EQ(WindowProcedure(gHWND, platform::kMsgQueryEndSession, 0, 0), 1);
    EXPECT_EQ(gSessionStatus, 2);
    EXPECT_EQ(gCustomerID, 25);
    EXPECT_EQ(gFormuleID, 3);
    EXPECT_EQ(TimersWithId(1), 1);
    EXPECT_EQ(TimersWithId(2), 1);
  });
  // The new shell appears at 5500, and the next watch tick at 6000 hands its owner over.
  fake::clock::At(5500, [] { fake::processes::Add(Shell("1000000026", 600)); });
  RunAgentUntil(8000);

  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pProcessManager, first);
  EXPECT_EQ(gSessionStatus, 1);
  EXPECT_EQ(gCustomerID, 26);
  EXPECT_EQ(HandOvers(), (std::vector<std::uint64_t>{1000, 6000}));
  EXPECT_EQ(TimersWithId(1), 1);
  EXPECT_EQ(TimersWithId(2), 1);
  EXPECT_EQ(TimersWithId(3), 1);
  // Exactly three timers: the second admission re-armed refresh and consumption without
  // duplicating them.
  EXPECT_EQ(fake::window::Timers().size(), 3u);
}

// At 2500 the session is open, with status 1. The question ends it: the customer and plan are
// cleared, timers 1 and 2 are killed, and only the watch keeps running.
TEST_F(SupervisionWindow, TheSessionEndQuestionClosesAnOpenSession) {
  fake::processes::Set({kSystem, Shell("1000000025")});
  fake::clock::At(2500, [] {
    ASSERT_EQ(gSessionStatus, 1);
    EXPECT_EQ(WindowProcedure(gHWND, platform::kMsgQueryEndSession, 0, 0), 1);
    EXPECT_EQ(gSessionStatus, 2);
    EXPECT_EQ(gCustomerID, -1);
    EXPECT_EQ(gFormuleID, -1);
    EXPECT_EQ(TimersWithId(1), 0);
    EXPECT_EQ(TimersWithId(2), 0);
    EXPECT_EQ(TimersWithId(3), 1);
    // Once the shell is removed, the watch has no user to hand over again, so only the hand-over
    // at 1000 is recorded.
    fake::processes::Remove(500);  // the user logs off
  });
  RunAgentUntil(6000);
  EXPECT_NE(pProcessManager, nullptr);  // kept for the next session
  EXPECT_EQ(gSessionStatus, 2);
  for (std::uint64_t at : Refreshes()) EXPECT_LT(at, 2500u);
  EXPECT_EQ(HandOvers(), std::vector<std::uint64_t>{1000});
}

// A refused user is handed over at the first tick and again at the end of each pause. With 2000 ms
// this gives 1000, 3000, 5000, 7000 and 9000 before 10000; with 4000 ms it gives 1000, 5000 and
// 9000.
TEST_F(SupervisionWindow, ARefusedUserIsHandedOverAgainAfterEachPause) {
  const struct {
    const char* user;
    std::uint32_t pause;
    std::vector<std::uint64_t> handOvers;
  } cases[] = {
      {"999999999", 2000, {1000, 3000, 5000, 7000, 9000}},
      {"999999000", 4000, {1000, 5000, 9000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    fake::ResetAll();
    ResetAgent();
    fake::processes::Set({kSystem, Shell(c.user)});
    RunAgentUntil(10000);
    EXPECT_EQ(HandOvers(), c.handOvers);
    for (const auto& sleep : fake::clock::Sleeps()) EXPECT_EQ(sleep.ms, c.pause);
    // One pause per hand-over, each with the refusal's own length.
    EXPECT_EQ(fake::clock::Sleeps().size(), c.handOvers.size());
    EXPECT_EQ(gSessionStatus, 2);
    // Refusal never creates a manager, so the watch stays the only timer.
    EXPECT_EQ(pProcessManager, nullptr);
    EXPECT_EQ(fake::window::Timers().size(), 1u);
  }
}

TEST_F(SupervisionWindow, ALongRefreshDelaysTheNextOne) {
  fake::processes::Set({kSystem, Shell("1000000025")});
  // Each snapshot costs 500 ms of virtual time, so a refresh outlasts the 200 ms period.
  fake::processes::SetSnapshotCost(500);
  RunAgentUntil(8000);
  const auto refreshes = Refreshes();
  ASSERT_GE(refreshes.size(), 4u);
  // Each refresh takes 500 ms; the next begins no sooner than 200 ms after it ends.
  for (std::size_t i = 1; i < refreshes.size(); ++i)
    EXPECT_GE(refreshes[i] - refreshes[i - 1], 700u) << i;
}

// The loop stops at the action's time, 2500, far short of the 100000 deadline. A destroyed window
// exits with 0, and PostQuit(5) exits with 5.
TEST_F(SupervisionWindow, TheLoopEndsOnAQuitRequestWithItsCode) {
  const struct {
    const char* what;
    void (*action)();
    int exitCode;
  } cases[] = {
      {"window destroyed", [] { platform::PostWindowMessage(gHWND, platform::kMsgDestroy, 0, 0); },
       0},
      {"quit with a code", [] { platform::PostQuit(5); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::ResetAll();
    ResetAgent();
    fake::clock::At(2500, c.action);
    EXPECT_EQ(RunAgentUntil(100000), c.exitCode);
    EXPECT_EQ(fake::clock::Now(), 2500u);
  }
}

TEST_F(SupervisionWindow, MessagesWithoutWorkChangeNothing) {
  // A deadline of 0 creates the window and returns, leaving gHWND to call the procedure with.
  RunAgentUntil(0);
  // A hand-over without a name admits nobody.
  EXPECT_EQ(WindowProcedure(gHWND, WM_USERCHANGED, 0, 0), 0);
  // A timer message from elsewhere before any admission: no manager to refresh, no timer armed.
  EXPECT_EQ(WindowProcedure(gHWND, platform::kMsgTimer, 1, 0), 0);
  EXPECT_EQ(WindowProcedure(gHWND, platform::kMsgQuit, 0, 0), 0);
  EXPECT_EQ(WindowProcedure(gHWND, platform::kMsgInitDialog, 0, 0), 0);
  EXPECT_EQ(WindowProcedure(gHWND, platform::kMsgCommand, 0, 0), 0);
  // A message number that the procedure does not handle also returns 0.
  EXPECT_EQ(WindowProcedure(gHWND, 0x0400, 0, 0), 0);
  EXPECT_EQ(gSessionStatus, 2);
  EXPECT_EQ(pProcessManager, nullptr);
  EXPECT_EQ(fake::window::Timers().size(), 1u);
  EXPECT_EQ(fake::window::QuitRequests(), 0);
}

}  // namespace
