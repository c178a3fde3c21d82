// A customer's whole road through the agent on the fake platform, in virtual time: logon and
// admission, Word started and metered once a second, its end on the 46th tick with the notice,
// and its consumption booked at the next refresh.
#include "AgentTest.h"

#include "billing/AccountLookups.h"
#include "billing/AccountTables.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBox.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeProcessTermination.h"
#include "fakes/FakeThreads.h"
#include "fakes/FakeWindow.h"
#include "process/CProcessManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::uint32_t kWord = 1200;
const std::uint64_t kWordStarts = 5130;

// What the agent held for Word at one moment of virtual time.
struct Probe {
  std::uint64_t at;
  bool listed;
  bool metered;
  float solde;
  std::string cell;
};

class TypicalRoad : public AgentTest {
protected:
  void SetUp() override {
    AgentTest::SetUp();
    RestoreShippedAccountData();
  }
  void TearDown() override {
    fake::threads::WaitUntilIdle();
    RestoreShippedAccountData();
    AgentTest::TearDown();
  }

  static Probe Look() {
    Probe p{fake::clock::Now(), false, false, 0, gListAppAuthorized[0][kAuthCredit]};
    if (!pProcessManager) return p;
    for (const SProcess<SService>* proc : *pProcessManager->mCurrentProcesses) {
      if (proc->Id != static_cast<int>(kWord)) continue;
      p.listed = true;
      p.metered = proc->Service != nullptr;
      p.solde = p.metered ? proc->Service->Solde : 0;
    }
    return p;
  }
  static std::vector<std::uint64_t> Dispatches(bool toTimerProc, std::uintptr_t id) {
    std::vector<std::uint64_t> at;
    for (const fake::window::Dispatched& d : fake::window::DispatchedMessages())
      if (d.message == platform::kMsgTimer && d.toTimerProc == toTimerProc && d.wParam == id)
        at.push_back(d.at);
    return at;
  }
};

TEST_F(TypicalRoad, WordIsMeteredEndedOnTheFortySixthTickAndItsCreditBooked) {
  fake::processes::Set({{4, "System", "SYSTEM"}, {500, "explorer.exe", "1000000025"}});
  fake::clock::At(kWordStarts, [] { fake::processes::Add({kWord, "winword.exe", "1000000025"}); });
  std::vector<Probe> probes;
  for (std::uint64_t t = 50; t < 60000; t += 100)
    fake::clock::At(t, [&probes] { probes.push_back(Look()); });
  fake::window::RunUntil(60000);
  WinMain(nullptr, nullptr, nullptr, 0);

  EXPECT_EQ(gSessionStatus, 1);
  EXPECT_EQ(gCustomerID, 25);
  EXPECT_EQ(gFormuleID, 3);

  // Word is admitted by the first refresh after it started.
  std::size_t admitted = 0;
  while (admitted < probes.size() && !probes[admitted].metered) ++admitted;
  ASSERT_LT(admitted, probes.size());
  EXPECT_LT(probes[admitted].at, kWordStarts + 300);

  const std::vector<std::uint64_t> ticks = Dispatches(true, 2);
  std::vector<std::uint64_t> wordTicks;
  for (std::uint64_t t : ticks)
    if (t > kWordStarts) wordTicks.push_back(t);
  ASSERT_GE(wordTicks.size(), 46u);

  // The last look while Word was still metered, just before the 46th tick.
  std::size_t last = admitted;
  while (last + 1 < probes.size() && probes[last + 1].metered) ++last;
  EXPECT_GT(probes[last].at, wordTicks[44]);
  EXPECT_LT(probes[last].at, wordTicks[45]);
  EXPECT_EQ(probes[last].solde, 0.15000372f);
  EXPECT_EQ(probes[last].cell, "9.15");
  EXPECT_EQ(GetAccountCredit(1), 26.75f);

  // The 46th tick ends it, with the notice naming the application.
  const std::vector<fake::termination::Termination> ended = fake::termination::Terminations();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].id, kWord);
  EXPECT_EQ(ended[0].at, wordTicks[45]);
  EXPECT_TRUE(fake::threads::WaitUntilIdle());
  const std::vector<fake::message_box::Box> boxes = fake::message_box::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Information compte");
  EXPECT_EQ(boxes[0].text,
            "Votre cr\xE9"
            "dit pour l'application Microsoft Word est \xE9puis\xE9!");

  // The next refresh reports it stopped and books its consumption: the row is at 0.000.
  // (in the order of dispatch: a refresh may fall due at the very time of the tick)
  std::uint64_t nextRefresh = 0;
  bool tickSeen = false;
  for (const fake::window::Dispatched& d : fake::window::DispatchedMessages()) {
    if (d.message != platform::kMsgTimer) continue;
    if (d.toTimerProc && d.wParam == 2 && d.at == ended[0].at)
      tickSeen = true;
    else if (tickSeen && !d.toTimerProc && d.wParam == 1) {
      nextRefresh = d.at;
      break;
    }
  }
  ASSERT_NE(nextRefresh, 0u);
  EXPECT_LE(nextRefresh, ended[0].at + 200);
  for (const Probe& p : probes) {
    if (p.at < nextRefresh) {
      EXPECT_EQ(p.cell, "9.15") << p.at;  // nothing booked while Word runs
    }
    if (p.at > nextRefresh) {
      EXPECT_FALSE(p.listed) << p.at;
      EXPECT_EQ(p.cell, "0.000") << p.at;
    }
  }
  EXPECT_TRUE(fake::clock::Sleeps().empty());
}

}  // namespace
