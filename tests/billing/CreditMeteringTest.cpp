// Metering once a second: the credit of each service, the end of an application or of the whole
// account with their notices, the service carried along, and what is booked when a process stops.
#include "MeteringFixture.h"

#include "billing/AccountLookups.h"
#include "billing/CreditMetering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace {

// One call of RefreshCreditService: the service's id, credit and step, whether the other rows keep
// their credit, the expected return and the credit left after the call.
struct TickCase {
  const char* name;
  int id;
  float solde;
  float step;
  bool restOfAccountHoldsCredit;
  int result;
  float soldeAfter;
};

// Lets the test framework print a case by its name in failure messages.
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

const TickCase kTickCases[] = {
    {"CreditLeftIsTruncated", 1, 9.15f, 0.2f, true, 8, 9.15f - 0.2f},
    {"UnderOneIsZeroButNotExhausted", 1, 0.7f, 0.2f, true, 0, 0.7f - 0.2f},
    {"UsedUpWithCreditElsewhere", 1, 0.2f, 0.2f, true, 0, 0.0f},
    {"UsedUpWithNothingElsewhere", 1, 0.15f, 0.2f, false, -100, -100.0f},
    {"ExhaustedStaysExhausted", 1, 0.0f, 0.2f, false, 0, 0.0f},
    {"AccountExhaustedIsRecomputed", 1, -100.0f, 0.2f, true, 0, 0.0f},
    {"AccountStillExhausted", 1, -100.0f, 0.0f, false, -100, -100.0f},
    {"NotMetered", 0, 5.0f, 1.0f, true, 0, 5.0f},
    {"StepZeroNeverEnds", 1, 9.15f, 0.0f, true, 9, 9.15f},
};

class OneTick : public MeteringTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(OneTick, RefreshCreditService) {
  const TickCase& c = GetParam();
  if (!c.restOfAccountHoldsCredit) OnlyWordHoldsCredit();
  // SoldeInitial is the shipped credit of Word's row; only Solde changes from case to case.
  SService service;
  service.Id = c.id;
  service.SoldeInitial = 9.15f;
  service.Solde = c.solde;
  service.Step = c.step;
  EXPECT_EQ(RefreshCreditService(&service), c.result);
  EXPECT_EQ(service.Solde, c.soldeAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneTick, ::testing::ValuesIn(kTickCases),
                         [](const ::testing::TestParamInfo<TickCase>& param) {
                           return param.param.name;
                         });

class CreditMetering : public MeteringTest {};

// Started takes 9.15 from row 0, and 45 ticks of 0.2 leave 0.15000372 in float arithmetic; the
// 46th tick uses it up, ends process 40 and shows one notice, with no pause because the other rows
// still hold 26.75.
TEST_F(CreditMetering, AnApplicationEndsOnTheTickThatUsesItsCreditUp) {
  ProcessRecord word = Started(40, "winword.exe");
  Tick(word, 45);
  EXPECT_EQ(word->Service->Solde, 0.15000372f);
  EXPECT_TRUE(Notices().empty());
  Tick(word);
  EXPECT_EQ(word->Service->Solde, 0.0f);
  EXPECT_EQ(GetAccountCredit(1), 26.75f);
  EXPECT_EQ(Notices(), (std::vector<std::string>{NOTICE_M1("Microsoft Word")}));
  EXPECT_EQ(Terminated(), (std::vector<std::uint32_t>{40}));
  EXPECT_TRUE(Pauses().empty());
}

// With the other rows at 0, the tick that uses Word up leaves nothing in the account: the credit
// becomes -100, the application notice comes before the account notice, and one 2000 ms pause
// follows.
TEST_F(CreditMetering, TheWholeAccountUsedUpEndsTheApplicationThenWarnsAndPauses) {
  OnlyWordHoldsCredit();
  ProcessRecord word = Started(40, "winword.exe");
  Tick(word, 46);
  EXPECT_EQ(word->Service->Solde, -100.0f);
  EXPECT_EQ(Notices(), (std::vector<std::string>{NOTICE_M1("Microsoft Word"), NOTICE_M2}));
  EXPECT_EQ(Terminated(), (std::vector<std::uint32_t>{40}));
  EXPECT_EQ(Pauses(), (std::vector<std::uint32_t>{2000}));
}

// While process 40 cannot be opened nothing is terminated and no notice is shown, yet the record
// keeps its service at 0, so the first tick after access returns ends the process and shows the
// notice.
TEST_F(CreditMetering, AProcessThatCannotBeEndedIsCheckedAgainEachTick) {
  ProcessRecord word = Started(40, "winword.exe");
  fake::termination::DenyOpen(40);
  Tick(word, 48);
  ASSERT_NE(word->Service, nullptr);
  EXPECT_EQ(word->Service->Solde, 0.0f);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Terminated().empty());

  fake::termination::Reset();  // access is granted again
  Tick(word);
  EXPECT_EQ(Notices(), (std::vector<std::string>{NOTICE_M1("Microsoft Word")}));
  EXPECT_EQ(Terminated(), (std::vector<std::uint32_t>{40}));
}

// Ticks 46, 47 and 48 each warn and pause once, three of each, and the application notice never
// appears because the process was never ended.
TEST_F(CreditMetering, WithTheAccountUsedUpTheWarningAndPauseRepeatWhileTheProcessCannotBeEnded) {
  OnlyWordHoldsCredit();
  ProcessRecord word = Started(40, "winword.exe");
  fake::termination::DenyOpen(40);
  Tick(word, 48);
  EXPECT_EQ(Notices(), std::vector<std::string>(3, NOTICE_M2));
  EXPECT_EQ(Pauses(), std::vector<std::uint32_t>(3, 2000));
  EXPECT_TRUE(Terminated().empty());
}

// With a step of 0 in row 0, a thousand ticks leave the full credit in place and nothing happens.
TEST_F(CreditMetering, AServiceWithStepZeroIsNeverExhausted) {
  SetCell(0, kAuthStep, "0");
  ProcessRecord word = Started(40, "winword.exe");
  Tick(word, 1000);
  EXPECT_EQ(word->Service->Solde, 9.15f);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Terminated().empty());
}

// notepad.exe is not in the catalogue, so it gets no service; stopping it books nothing and row 0
// keeps its shipped text "9.15" instead of being rewritten as "9.150".
TEST_F(CreditMetering, AnUnmeteredProcessIsLeftAlone) {
  ProcessRecord notepad = Started(41, "notepad.exe");
  Tick(notepad, 100);
  handler.TreatedStopped(notepad.get());
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Terminated().empty());
  EXPECT_STREQ(Credit(0), "9.15");
}

// TreatedOlded leaves the service on the old record; TreatedContinued moves the same pointer to
// the fresh record and clears the old one, so only the fresh record meters and books it.
TEST_F(CreditMetering, TheServiceMovesToTheContinuingRecord) {
  ProcessRecord old = Started(40, "winword.exe");
  SService* service = old->Service;
  ProcessRecord fresh = Running(40, "winword.exe");
  EXPECT_EQ(handler.TreatedOlded(old.get()), 0);
  EXPECT_EQ(old->Service, service);
  handler.TreatedContinued(fresh.get(), old.get());
  EXPECT_EQ(fresh->Service, service);
  EXPECT_EQ(old->Service, nullptr);
}

// Each start reads the row text, so both instances begin at 9.15; 30 ticks use 6 and 40 use 8, and
// the stops book 9.15 - 6 = 3.150, then 3.15 - 8 = -4.850.
TEST_F(CreditMetering, TwoInstancesAreMeteredApartAndEachBooksItsOwnConsumption) {
  ProcessRecord first = Started(40, "winword.exe");
  ProcessRecord second = Started(41, "winword.exe");
  EXPECT_EQ(second->Service->Solde, 9.15f);
  Tick(first, 30);
  Tick(second, 40);
  EXPECT_NEAR(first->Service->Solde, 3.15f, 1e-4);
  EXPECT_NEAR(second->Service->Solde, 1.15f, 1e-4);
  handler.TreatedStopped(first.get());
  EXPECT_STREQ(Credit(0), "3.150");
  handler.TreatedStopped(second.get());
  EXPECT_STREQ(Credit(0), "-4.850");  // both had the full row credit: the row ends below zero
  EXPECT_EQ(first->Service, nullptr);
  EXPECT_EQ(second->Service, nullptr);
}

// The amount booked is the initial credit minus what is left: 9.15 - 3.5 = 5.65, so the row reads
// 3.500.
TEST_F(CreditMetering, StopBooksWhatWasConsumed) {
  ProcessRecord word = Started(40, "winword.exe");
  word->Service->Solde = 3.5f;
  handler.TreatedStopped(word.get());
  EXPECT_EQ(word->Service, nullptr);
  EXPECT_STREQ(Credit(0), "3.500");  // 9.15 - 5.65
}

// Whatever state a service stops in, the row loses exactly the credit the service metered: an
// exhausted application or account has nothing left, and the sentinel is no amount.
struct StopCase {
  const char* name;
  bool onlyWordHoldsCredit;
  int ticks;
  const char* bookedCell;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// 10 ticks use 2 and leave 7.150; once the application or the whole account is used up, exactly
// the 9.15 it started with is booked, never the -100.
const StopCase kStopCases[] = {
    {"WhileMetered", false, 10, "7.150"},
    {"ApplicationExhausted", false, 46, "0.000"},
    {"AccountExhausted", true, 46, "0.000"},
    {"AccountExhaustedForLong", true, 60, "0.000"},
};

class StopBooking : public MeteringTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopBooking, TheSumBookedEqualsTheCreditMetered) {
  const StopCase& c = GetParam();
  if (c.onlyWordHoldsCredit) OnlyWordHoldsCredit();
  const double before = std::atof(Credit(0));
  ProcessRecord word = Started(40, "winword.exe");
  const float initial = word->Service->SoldeInitial;
  Tick(word, c.ticks);
  // A negative credit, the exhausted-account value, counts as nothing left, so the expected amount
  // booked is at most the initial credit.
  const float left = word->Service->Solde > 0 ? word->Service->Solde : 0.0f;
  handler.TreatedStopped(word.get());
  EXPECT_STREQ(Credit(0), c.bookedCell);
  // The 0.0005 margin covers the three decimals the booking writes into the cell.
  EXPECT_NEAR(before - std::atof(Credit(0)), initial - left, 0.0005);
  EXPECT_LE(before - std::atof(Credit(0)), initial + 0.0005);  // never more than the service had
}

// The cases take their names from StopCase::name, as the tick cases do.
INSTANTIATE_TEST_SUITE_P(States, StopBooking, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                           return param.param.name;
                         });

}  // namespace
