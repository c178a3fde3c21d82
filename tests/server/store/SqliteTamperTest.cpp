// Changes made behind the store's back, straight in the SQLite file: the ledger refuses updates
// and deletes, and verify finds every change made around that and names the first broken entry.
#include "SqliteTestDb.h"

#include "server/store/DemoSeed.h"

namespace {

// Entries 1 to 4 are the demo credits of 1000000025 (services 1, 3, 4, 5), 5 to 7 bookings on 1.
class SqliteStoreTamper : public SqliteTestDb {
protected:
  // Builds 7 entries: the 4 demo credits, then 3 bookings through a station session.
  void SetUp() override {
    SqliteTestDb::SetUp();
    store::seedDemo(store());
    store().addStation({"poste-1", "hash", 0, ""});
    const std::string session = store().openSession("poste-1", "1000000025", 1);
    for (store::Thousandths total : {1000, 2500, 4000}) store().book(session, 1, total, "poste-1");
    ASSERT_EQ(store().ledgerSize(), 7);
  }
};

}  // namespace

TEST_F(SqliteStoreTamper, TheLedgerRefusesUpdatesAndDeletes) {
  // The triggers' error text holds "append-only".
  EXPECT_NE(rawExec("UPDATE ledger SET amount = 0 WHERE id = 5").find("append-only"),
            std::string::npos);
  EXPECT_NE(rawExec("DELETE FROM ledger WHERE id = 7").find("append-only"), std::string::npos);
  // The refused changes left nothing for verify to find.
  EXPECT_TRUE(store().verify().intact);
}

TEST_F(SqliteStoreTamper, VerifyFindsEachChangeMadeAroundTheTriggers) {
  const struct {
    const char* what;
    const char* sql;
    // The first entry verify must name as broken.
    std::int64_t brokenEntry;
  } kCases[] = {
      {"changed amount", "UPDATE ledger SET amount = amount - 1 WHERE id = 5", 5},
      {"changed balance", "UPDATE ledger SET balance_after = balance_after + 1000 WHERE id = 6", 6},
      {"deleted entry", "DELETE FROM ledger WHERE id = 6", 7},
      {"inserted entry",
       "INSERT INTO ledger SELECT 8, account, service, kind, amount, balance_after - 1000, who, "
       "at, 'slipped-in', hash, hash FROM ledger WHERE id = 7",
       8},
      {"changed request id", "UPDATE ledger SET request_id = 'other' WHERE id = 2", 2},
      {"changed who", "UPDATE ledger SET who = 'nobody' WHERE id = 3", 3},
      {"credit changed without an entry",
       "UPDATE credits SET credit = credit + 5000 WHERE account = '1000000025' AND service = 3", 2},
      {"credit removed", "DELETE FROM credits WHERE account = '1000000025' AND service = 4", 3},
  };
  // A deleted entry 6 breaks 7, which no longer follows 5; a credit changed on service 3 or
  // removed on service 4 points back to that service's demo entry, 2 or 3.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    close();
    // Each case starts from a new file: the store closed, the scratch folder removed, all seeded
    // again.
    TearDown();
    SetUp();
    ASSERT_EQ(
        rawExec(std::string("DROP TRIGGER ledger_no_update; DROP TRIGGER ledger_no_delete; ") +
                c.sql),
        "");
    const store::VerifyResult result = store().verify();
    EXPECT_FALSE(result.intact);
    EXPECT_EQ(result.brokenEntry, c.brokenEntry) << result.why;
    EXPECT_FALSE(result.why.empty());
  }
}
