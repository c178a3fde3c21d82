// The logged-on user watch on a scripted process table: who is handed over to admission, and
// when an open session is closed.
#include <cstring>
#include <string>
#include <vector>

#include "AgentTest.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeWindow.h"
#include "process/LoggedOnUser.h"

using fake::processes::Process;

// The cases below write the session states as numbers.
static_assert(kSessionOpen == 1, "a session is open");
// The case table below writes its before and after states as 1 and 2, so these asserts tie those
// numbers to the named states and a renumbering stops the build instead of quietly changing what
// each case checks.
static_assert(kSessionWaiting == 2, "waiting for a user");

namespace {

// Window procedure of the probe class: it returns 0 for every message, because the test never
// dispatches to it and reads posted messages straight from the queue in HandedOver.
platform::LResult IgnoreAll(platform::WindowHandle, unsigned, platform::WParam, platform::LParam) {
  return 0;
}

class UserWatch : public AgentTest {
protected:
  // Each case gets a fresh hidden window in gHWND; Tick passes it to the watch, and HandedOver
  // expects every posted message to target it, so a failed registration or creation aborts the
  // case here.
  void SetUp() override {
    AgentTest::SetUp();
    ASSERT_TRUE(platform::RegisterWindowClass({0, IgnoreAll, nullptr, "Probe"}));
    gHWND = platform::CreateHiddenWindow({0, "Probe", "", 0, 0, 0, 0, 0, nullptr});
    ASSERT_NE(gHWND, nullptr);
  }

  // The names handed over by the ticks so far; takes ownership of the posted copies.
  std::vector<std::string> HandedOver() {
    std::vector<std::string> names;
    platform::Message m;
    // Runs the fake window's pending work up to the fake clock's current time before the queue is
    // drained, so whatever the ticks posted is there to be read.
    fake::window::RunUntil(fake::clock::Now());
    while (platform::GetWindowMessage(&m)) {
      EXPECT_EQ(m.window, gHWND);
      EXPECT_EQ(m.message, WM_USERCHANGED);
      EXPECT_EQ(m.lParam, 0);
      // The text is copied into names before delete[], so the returned vector keeps its own
      // strings after each posted buffer is released.
      char* name = reinterpret_cast<char*>(m.wParam);
      names.emplace_back(name);
      delete[] name;
    }
    return names;
  }

  // Calls the watch as one timer message would, so each call is one tick; a case sets the process
  // table and gSessionStatus before calling it.
  static void Tick() { CheckOpenedSession(gHWND, platform::kMsgTimer, 3, 0); }
};

// Most tables start with this entry because the first snapshot entry is never looked at (see the
// cases that put a shell there), so the entry after it is the first one examined.
const Process kSystem{4, "System", "SYSTEM"};
// Names on either side of the length limit: 30 characters are handed over, 31 are treated as
// nobody, and GetLoggedOnUser's test gives it a 31-byte buffer, 30 characters plus the terminator.
const std::string k30(30, 'u');
const std::string k31(31, 'u');

// One tick: the snapshot in table, the session state set before it, the state expected after it,
// and the names expected on the queue in posting order.
struct WatchCase {
  const char* what;
  std::vector<Process> table;
  int before;
  int after;
  std::vector<std::string> handedOver;
};

TEST_F(UserWatch, StateTable) {
  // Copied from pSystemUsers so the two site-account cases follow whatever those entries hold.
  const std::string site1 = pSystemUsers[0], site2 = pSystemUsers[1];
  // The rules shown: in state 2 the owner of the first exactly named explorer.exe past the first
  // entry is handed over unless that owner is a system user, has no account or a name over 30
  // characters; in state 1 nothing is handed over and the state drops to 2 only when no such owner
  // is found, while a system user or a different user keeps it at 1; states 0 and 3 are left as
  // they are.
  const WatchCase cases[] = {
      {"nobody logged on", {kSystem, {100, "svchost.exe", "SYSTEM"}}, 2, 2, {}},
      {"nobody logged on any more", {kSystem, {100, "svchost.exe", "SYSTEM"}}, 1, 2, {}},
      {"empty snapshot", {}, 1, 2, {}},
      {"a customer", {kSystem, {200, "explorer.exe", "1000000025"}}, 2, 2, {"1000000025"}},
      {"a customer, session open", {kSystem, {200, "explorer.exe", "1000000025"}}, 1, 1, {}},
      {"another shell", {kSystem, {200, "bash", "1000000025"}}, 2, 2, {}},
      {"shell name in another case", {kSystem, {200, "Explorer.EXE", "1000000025"}}, 2, 2, {}},
      {"shell name in another case, session open",
       {kSystem, {200, "Explorer.EXE", "1000000025"}},
       1,
       2,
       {}},
      {"administrator", {kSystem, {200, "explorer.exe", "administrator"}}, 2, 2, {}},
      {"admin", {kSystem, {200, "explorer.exe", "admin"}}, 2, 2, {}},
      {"administrateur", {kSystem, {200, "explorer.exe", "administrateur"}}, 2, 2, {}},
      {"first site account", {kSystem, {200, "explorer.exe", site1}}, 2, 2, {}},
      {"second site account", {kSystem, {200, "explorer.exe", site2}}, 2, 2, {}},
      {"system user, session open", {kSystem, {200, "explorer.exe", "admin"}}, 1, 1, {}},
      {"Administrator is not a system user",
       {kSystem, {200, "explorer.exe", "Administrator"}},
       2,
       2,
       {"Administrator"}},
      {"ADMIN is not a system user", {kSystem, {200, "explorer.exe", "ADMIN"}}, 2, 2, {"ADMIN"}},
      {"the first entry is never examined",
       {{4, "explorer.exe", "alice"}, {100, "init", "root"}},
       2,
       2,
       {}},
      {"the first entry is never examined, session open", {{4, "explorer.exe", "alice"}}, 1, 2, {}},
      {"two shells: the first decides",
       {kSystem, {300, "explorer.exe", "alice"}, {301, "explorer.exe", "bob"}},
       2,
       2,
       {"alice"}},
      {"two shells: snapshot order, not id order",
       {kSystem, {301, "explorer.exe", "bob"}, {300, "explorer.exe", "alice"}},
       2,
       2,
       {"bob"}},
      {"first shell's owner has no account: later shells are not looked at",
       {kSystem, {300, "explorer.exe", ""}, {301, "explorer.exe", "bob"}},
       2,
       2,
       {}},
      {"owner without account, session open", {kSystem, {300, "explorer.exe", ""}}, 1, 2, {}},
      {"a 30-character name", {kSystem, {300, "explorer.exe", k30}}, 2, 2, {k30}},
      {"a 31-character name does not fit", {kSystem, {300, "explorer.exe", k31}}, 2, 2, {}},
      {"a 31-character name, session open", {kSystem, {300, "explorer.exe", k31}}, 1, 2, {}},
      {"another user replaced the first, session open",
       {kSystem, {300, "explorer.exe", "bob"}},
       1,
       1,
       {}},
      {"no other state is acted on", {kSystem, {200, "explorer.exe", "1000000025"}}, 0, 0, {}},
      {"no other state is acted on (nobody)", {kSystem}, 3, 3, {}},
  };
  // Each case resets the table and the state itself, and HandedOver drains the queue, so nothing
  // one case posts is counted in the next.
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    fake::processes::Set(c.table);
    gSessionStatus = c.before;
    Tick();
    EXPECT_EQ(gSessionStatus, c.after);
    EXPECT_EQ(HandedOver(), c.handedOver);
  }
}

// The first tick runs in the fixture's starting state, in which the next test shows a visible user
// being handed over; here nothing is, so a failed snapshot hides the user, and with a session open
// it closes the session as an empty table would.
TEST_F(UserWatch, AFailedSnapshotCountsAsNobody) {
  fake::processes::Set({kSystem, {200, "explorer.exe", "1000000025"}});
  fake::processes::FailSnapshots(true);
  Tick();
  EXPECT_TRUE(HandedOver().empty());
  gSessionStatus = 1;
  Tick();
  EXPECT_EQ(gSessionStatus, 2);
}

// Three ticks give three postings with three separately allocated copies: the watch keeps no
// memory of having handed a user over already.
TEST_F(UserWatch, AWaitingUserIsHandedOverAtEveryTick) {
  fake::processes::Set({kSystem, {200, "explorer.exe", "1000000025"}});
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(HandedOver(), (std::vector<std::string>{"1000000025", "1000000025", "1000000025"}));
}

TEST_F(UserWatch, GetLoggedOnUserAnswersTheNameOrAnEmptyString) {
  // Filled with 'x' so that a buffer left untouched or without a terminator fails the string
  // checks; with nobody logged on the call must write an empty string and return false.
  char name[31];
  std::memset(name, 'x', sizeof name);
  fake::processes::Set({kSystem, {200, "explorer.exe", "carol"}});
  ASSERT_TRUE(GetLoggedOnUser(name));
  EXPECT_STREQ(name, "carol");
  fake::processes::Set({kSystem});
  std::memset(name, 'x', sizeof name);
  EXPECT_FALSE(GetLoggedOnUser(name));
  EXPECT_STREQ(name, "");
}

// Matching is an exact, case-sensitive comparison: other case, a trailing space, a prefix or a
// plural is not a system user.
TEST_F(UserWatch, SystemUsersAreMatchedExactly) {
  const struct {
    const char* name;
    bool system;
  } cases[] = {{"admin", true},          {"administrateur", true},
               {"administrator", true},  {pSystemUsers[0], true},
               {pSystemUsers[1], true},  {"Admin", false},
               {"ADMINISTRATOR", false}, {"admin ", false},
               {"adm", false},           {"", false},
               {"administrators", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSystemUser(c.name), c.system);
  }
  // The sixth entry is empty, and the "" case above shows an empty name is still not a system
  // user.
  EXPECT_EQ(pSystemUsers[5][0], '\0');
}

}  // namespace
