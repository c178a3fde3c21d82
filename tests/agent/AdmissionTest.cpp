// Account admission on the fake platform: every refusal with its exact notice, title and pause in
// virtual time, the admission path, and the refusal repeated for as long as the user stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentTest.h"
#include "agent/AccountAdmission.h"
#include "billing/AccountTables.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBox.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeThreads.h"
#include "fakes/FakeWindow.h"

namespace box = fake::message_box;

namespace {

// The notice texts are compared byte for byte with what the fake message box recorded. Each \xE9
// escape is one byte, so the agent must produce these exact bytes, not a multi-byte spelling.
const char kUnavailable[] =
    "Veuillez nous excuser nos services sont momentann\xE9ment indisponibles.\n"
    "Merci de pr\xE9venir l'\xE9quipe technique";
const char kExhausted[] =
    "Votre compte est \xE9puis\xE9, aucun service n'est donc disponible.\n"
    "Veuillez contacter l'\xE9quipe technique pour le recharger.";
// Shared by two tests: the reserved-number table and the exhausted-account test expect the same
// title.
const char kExhaustedTitle[] = "Compte \xE9puis\xE9";
const char kSuspended[] = "Votre compte est suspendu\nVeuillez contacter l'\xE9quipe technique";
const char kNotActivated[] =
    "Votre compte n'est pas activ\xE9\nVeuillez contacter l'\xE9quipe technique";
const char kInvalid[] = "Votre compte est invalide.\nMerci de pr\xE9venir l'\xE9quipe technique";

class Admission : public AgentTest {
protected:
  // Settle runs before the base SetUp, so boxes and threads left by an earlier test end before the
  // fakes are reset. The shipped account tables are restored after it, because one test here
  // overwrites the credit cells.
  void SetUp() override {
    Settle();
    AgentTest::SetUp();
    RestoreShippedAccountData();
  }
  // Settle comes first so no admission thread is still writing when the account tables are put
  // back.
  void TearDown() override {
    Settle();
    RestoreShippedAccountData();
    AgentTest::TearDown();
  }
  // Dismissing every box lets the threads that show notices return; only then can WaitUntilIdle
  // succeed. EXPECT rather than ASSERT keeps TearDown running to the end.
  static void Settle() {
    box::DismissAll();
    EXPECT_TRUE(fake::threads::WaitUntilIdle());
  }

  // One refusal: exactly one notice with this text and title, raised before one pause of pauseMs.
  static void ExpectRefusal(const char* text, const char* title, std::uint32_t pauseMs) {
    // Waiting first ensures the notice thread has recorded its box before the boxes are read.
    ASSERT_TRUE(fake::threads::WaitUntilIdle());
    const auto boxes = box::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, title);
    EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Information);
    // Exactly one thread start and one sleep, both at virtual time 0: no virtual time passes
    // before a refusal in these tests.
    EXPECT_EQ(fake::threads::StartTimes(), std::vector<std::uint64_t>{0});
    const auto sleeps = fake::clock::Sleeps();
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].at, 0u);
    EXPECT_EQ(sleeps[0].ms, pauseMs);
  }
};

}  // namespace

// The pause depends on the refusal: "999999000" pauses 4000 ms and the other three reserved
// numbers pause 2000 ms. None of them sets a customer or plan.
TEST_F(Admission, ReservedAccountNumbersAreRefused) {
  struct Case {
    const char* name;
    const char* text;
    const char* title;
    std::uint32_t pauseMs;
  } cases[] = {
      {"999999000", kUnavailable, "Service indisponible", 4000},
      {"999999900", kExhausted, kExhaustedTitle, 2000},
      {"999999998", kSuspended, "Compte suspendu", 2000},
      {"999999999", kNotActivated, "Compte invalide", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case settles and resets the fakes, so the previous case's box, thread start and sleep
    // cannot break this case's exactly-one checks.
    Settle();
    fake::ResetAll();
    EXPECT_FALSE(StartUserService(c.name));
    ExpectRefusal(c.text, c.title, c.pauseMs);
    EXPECT_EQ(gCustomerID, -1);
    EXPECT_EQ(gFormuleID, -1);
  }
}

// With credits zeroed, even a reserved number such as "999999000" gets the exhausted notice, not
// its own. The exhaustion check therefore decides before the name does, and it also applies to
// non-numeric names.
TEST_F(Admission, AnExhaustedAccountIsRefusedWhateverTheName) {
  for (int row = 0; row < 4; ++row)
    std::snprintf(gListAppAuthorized[row][kAuthCredit], kAuthorizedCellSize, "0");
  // The last row is negative, so both a zero and a negative credit are present when the rows are
  // read.
  std::snprintf(gListAppAuthorized[3][kAuthCredit], kAuthorizedCellSize, "-100.000");
  for (const char* name : {"1000000025", "999999000", "999999999", "jdupont"}) {
    SCOPED_TRACE(name);
    Settle();
    fake::ResetAll();
    EXPECT_FALSE(StartUserService(name));
    ExpectRefusal(kExhausted, kExhaustedTitle, 2000);
    EXPECT_EQ(gCustomerID, -1);
  }
}

// The expected customers fit the rule number minus 1000000000. The number is capped at 2147483647
// and a non-numeric name counts as 0: 1000000025 gives 25, 3000000000 gives 1147483647, and
// "jdupont" gives -1000000000.
TEST_F(Admission, AnOrdinaryNameIsAdmittedWithCustomerAndPlan) {
  struct Case {
    const char* name;
    int customer;
  } cases[] = {{"1000000025", 25}, {"jdupont", -1000000000}, {"3000000000", 1147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are cleared per case, so each check sees what this call wrote.
    gCustomerID = gFormuleID = -1;
    EXPECT_TRUE(StartUserService(c.name));
    EXPECT_EQ(gCustomerID, c.customer);
    EXPECT_EQ(gFormuleID, 3);
  }
  EXPECT_TRUE(fake::threads::StartTimes().empty());
  EXPECT_TRUE(fake::clock::Sleeps().empty());
  EXPECT_TRUE(box::Boxes().empty());
}

// The customer number is set before the plan is checked, so 25 survives the refusal while the plan
// stays -1.
TEST_F(Admission, AnInvalidPlanRefusesButKeepsTheCustomerNumber) {
  gUserFormuleID = -1;
  EXPECT_FALSE(StartUserService("1000000025"));
  ExpectRefusal(kInvalid, "Compte invalide", 2000);
  EXPECT_EQ(gCustomerID, 25);
  EXPECT_EQ(gFormuleID, -1);
}

TEST_F(Admission, ARefusedUserWhoStaysSeesANewNoticeAfterEveryPause) {
  struct Case {
    const char* name;
    const char* title;
    std::uint32_t pauseMs;
  } cases[] = {{"999999000", "Service indisponible", 4000}, {"999999998", "Compte suspendu", 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settle();
    fake::ResetAll();
    // WinMain leaves gHWND and a status behind, so each case starts the agent afresh.
    ResetAgent();
    fake::processes::Set({{1, "init", ""}, {50, "explorer.exe", c.name}});
    fake::window::RunUntil(13000);
    WinMain(nullptr, nullptr, nullptr, 0);

    // The watch hands the user over at its first tick; then again as soon as each pause ends.
    const auto starts = fake::threads::StartTimes();
    // With a 4000 ms pause and a 13000 ms deadline, the starts are 1000, 5000 and 9000. That is
    // why at least three are required.
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[0], 1000u);
    for (std::size_t i = 1; i < starts.size(); ++i)
      EXPECT_EQ(starts[i], starts[i - 1] + c.pauseMs) << i;
    ASSERT_TRUE(fake::threads::WaitUntilIdle());
    const auto boxes = box::Boxes();
    // Each hand-over raises one notice, so boxes and thread starts must be equal in number.
    EXPECT_EQ(boxes.size(), starts.size());
    for (const auto& b : boxes) EXPECT_EQ(b.caption, c.title);
    for (const auto& s : fake::clock::Sleeps()) EXPECT_EQ(s.ms, c.pauseMs);
    EXPECT_EQ(gSessionStatus, 2);
  }
}
