// Booking running totals: only what lies above the booked total is taken, so repeated, late,
// lower and reordered totals book nothing twice; credit may go below 0 by offline use.
#include <algorithm>
#include <vector>

#include "StoreBackends.h"

using store::BookResult;
using store::StoreError;
using store::Thousandths;

namespace {

const char kAccount[] = "1000000042";

struct BookStep {
  int service;
  Thousandths total;
  Thousandths booked;            // what the call takes
  Thousandths credit1, credit2;  // the credits after it
};

struct BookingCase {
  const char* name;
  std::vector<BookStep> steps;
};

// The account starts with 10.000 on service 1 and 5.000 on service 2.
const BookingCase kBookingCases[] = {
    {"same total twice", {{1, 1000, 1000, 9000, 5000}, {1, 1000, 0, 9000, 5000}}},
    {"lower total after a higher one",
     {{1, 3000, 3000, 7000, 5000}, {1, 2000, 0, 7000, 5000}, {1, 3500, 500, 6500, 5000}}},
    {"reordered: the later total arrives first",
     {{1, 2000, 2000, 8000, 5000}, {1, 1000, 0, 8000, 5000}, {1, 3000, 1000, 7000, 5000}}},
    {"two services apart",
     {{1, 1000, 1000, 9000, 5000},
      {2, 500, 500, 9000, 4500},
      {1, 1500, 500, 8500, 4500},
      {2, 500, 0, 8500, 4500}}},
    {"a total of zero", {{1, 0, 0, 10000, 5000}}},
    {"offline use goes below zero", {{1, 12500, 12500, -2500, 5000}, {1, 12500, 0, -2500, 5000}}},
};

}  // namespace

class Booking : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    addBasicAccount();
    _session = store().openSession("station-1", kAccount, 1000);
  }
  std::string _session;
};
INSTANTIATE_FOR_EVERY_BACKEND(Booking);

TEST_P(Booking, TotalsBookOnlyWhatLiesAboveTheBookedTotal) {
  for (const BookingCase& c : kBookingCases) {
    SCOPED_TRACE(c.name);
    const std::string session = store().openSession("station-1", kAccount, 1000);
    const auto before = store().findAccount(kAccount)->subscriptions;
    const std::int64_t entriesBefore = store().ledgerSize();
    std::int64_t bookings = 0;
    Thousandths highest = 0;
    for (const BookStep& step : c.steps) {
      const BookResult result = store().book(session, step.service, step.total, "station-1");
      EXPECT_EQ(result.booked, step.booked) << step.total;
      ASSERT_EQ(result.credits.size(), 2u);
      EXPECT_EQ(result.credits[0].credit - before[0].credit, step.credit1 - 10000);
      EXPECT_EQ(result.credits[1].credit - before[1].credit, step.credit2 - 5000);
      EXPECT_EQ(result.account, result.credits[0].credit + result.credits[1].credit);
      if (step.booked != 0) ++bookings;
      if (step.service == 1) highest = std::max(highest, step.total);
    }
    EXPECT_EQ(store().booked(session, 1), highest);
    EXPECT_EQ(store().ledgerSize(), entriesBefore + bookings);
    const store::VerifyResult verified = store().verify();
    EXPECT_TRUE(verified.intact) << verified.why;
  }
}

TEST_P(Booking, OfflineUseLeavesTheAccountNegativeAndSaysSo) {
  const BookResult result = store().book(_session, 1, 12500, "station-1");
  EXPECT_EQ(result.credits[0].credit, -2500);
  EXPECT_EQ(result.account, 2500);
  const BookResult more = store().book(_session, 2, 8000, "station-1");
  EXPECT_EQ(more.account, -5500);
  EXPECT_EQ(store().findAccount(kAccount)->total, -5500);
  EXPECT_TRUE(store().verify().intact);
}

TEST_P(Booking, TwoSessionsOnOneAccountBookEachTheirOwnUse) {
  store().addStation({"station-2", "hash-2", 0, ""});
  const std::string other = store().openSession("station-2", kAccount, 1001);
  store().book(_session, 1, 1000, "station-1");
  store().book(other, 1, 1000, "station-2");
  store().book(_session, 1, 1000, "station-1");
  const BookResult result = store().book(other, 1, 2500, "station-2");
  EXPECT_EQ(result.credits[0].credit, 10000 - 1000 - 2500);
  EXPECT_EQ(store().booked(_session, 1), 1000);
  EXPECT_EQ(store().booked(other, 1), 2500);
}

TEST_P(Booking, EachBookingIsALedgerEntryOfTheStation) {
  store().book(_session, 2, 300, "station-1");
  const auto entries = store().ledger(kAccount);
  ASSERT_EQ(entries.size(), 3u);
  const store::LedgerEntry& entry = entries.back();
  EXPECT_EQ(entry.kind, store::LedgerKind::Booking);
  EXPECT_EQ(entry.service, 2);
  EXPECT_EQ(entry.amount, -300);
  EXPECT_EQ(entry.balanceAfter, 4700);
  EXPECT_EQ(entry.who, "station-1");
  EXPECT_EQ(entry.prevHash, entries[1].hash);
}

TEST_P(Booking, RefusedBookingsWriteNothing) {
  store().putPlan({8, {{9, 100}}});
  const struct {
    const char* what;
    std::string session;
    int service;
    Thousandths total;
  } kRefused[] = {
      {"unknown session", "no-such-session", 1, 100},
      {"service outside the plan", _session, 9, 100},
      {"service in no plan", _session, 77, 100},
      {"negative total", _session, 1, -1},
      {"total beyond the limit", _session, 1, store::kMaxAmount + 1},
  };
  for (const auto& c : kRefused) {
    EXPECT_THROW(store().book(c.session, c.service, c.total, "station-1"), StoreError) << c.what;
  }
  EXPECT_EQ(store().ledgerSize(), 2);
  EXPECT_EQ(store().findAccount(kAccount)->total, 15000);
  EXPECT_EQ(store().booked(_session, 1), 0);
}

TEST_P(Booking, CloseIsIdempotentAndAClosedSessionStillBooksItsLastUse) {
  EXPECT_EQ(store().openSessions().size(), 1u);
  EXPECT_TRUE(store().closeSession(_session, 2000));
  EXPECT_TRUE(store().closeSession(_session, 3000));
  EXPECT_FALSE(store().closeSession("no-such-session", 3000));
  EXPECT_EQ(store().findSession(_session)->closed, 2000);
  EXPECT_TRUE(store().openSessions().empty());
  // The final totals of a station that lost the answer to its last booking before closing.
  EXPECT_EQ(store().book(_session, 1, 700, "station-1").booked, 700);
  EXPECT_EQ(store().book(_session, 1, 700, "station-1").booked, 0);
}

TEST_P(Booking, SessionsNeedAKnownStationAndAccount) {
  EXPECT_THROW(store().openSession("no-station", kAccount, 1), StoreError);
  EXPECT_THROW(store().openSession("station-1", "1000000099", 1), StoreError);
  const auto session = store().findSession(_session);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->station, "station-1");
  EXPECT_EQ(session->userName, kAccount);
  EXPECT_EQ(session->opened, 1000);
  EXPECT_EQ(session->closed, 0);
  EXPECT_EQ(_session.size(), 32u);
  EXPECT_NE(store().openSession("station-1", kAccount, 1), _session);
}
