// What PostgreSQL itself can do to the store: a connection ended under it, another server
// holding the ledger, two servers writing at once, a schema from a newer program, a migration
// that fails, changes made behind its back, a server it cannot reach. Each gives a StoreError
// or is waited for, and none is taken for a success.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "FailedBookingCheck.h"
#include "PostgresTestDatabase.h"
#include "PostgresTestDb.h"

#include "server/store/DemoSeed.h"
#include "server/store/postgresql/PostgresDb.h"
#include "server/store/postgresql/PostgresMigrations.h"

using store::CallScope;
using store::StoreError;

namespace {

const int kProgramVersion = store::postgresMigrations().back().version;
const char kAccount[] = "1000000025";

std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const StoreError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

class PostgresStoreFault : public PostgresTestDb {
protected:
  void SetUp() override {
    PostgresTestDb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    store::seedDemo(store());
    store().addStation({"poste-1", "hash", 0, ""});
    _session = store().openSession("poste-1", kAccount, 1);
  }
  store::Thousandths credit(int index) {
    return store().findAccount(kAccount)->subscriptions[index].credit;
  }
  std::string _session;
};

TEST_F(PostgresStoreFault, ALostConnectionFailsTheNextCallAndTheOneAfterReconnects) {
  const struct {
    const char* what;
    std::function<void(store::AccountStore&)> call;
  } kFirstCalls[] = {
      {"a read", [](store::AccountStore& s) { s.findAccount(kAccount); }},
      {"a write", [](store::AccountStore& s) { s.topUp(kAccount, 3, 1000, "lost-1", "ann"); }},
      {"a pass", [](store::AccountStore& s) { s.beginPass(); }},
  };
  for (const auto& c : kFirstCalls) {
    SCOPED_TRACE(c.what);
    terminateConnections();
    EXPECT_NE(errorOf([&] { c.call(store()); }).find("connection to the database was lost"),
              std::string::npos);
    EXPECT_FALSE(store().inPass());
    EXPECT_EQ(credit(1), 10000);
  }
  EXPECT_FALSE(store().topUp(kAccount, 3, 1000, "lost-1", "ann").repeated);
  EXPECT_EQ(credit(1), 11000);
  EXPECT_TRUE(store().verify().intact);
}

TEST_F(PostgresStoreFault, ALostConnectionInAPassLetsNoCallOfItSucceedAndKeepsNothing) {
  for (const bool beforeCommit : {false, true}) {
    SCOPED_TRACE(beforeCommit ? "lost just before the commit" : "lost between two calls");
    const std::int64_t entries = store().ledgerSize();
    store().beginPass();
    {
      CallScope call(store());
      store().book(_session, 1, 1000, "poste-1");
      call.release();
    }
    terminateConnections();
    if (!beforeCommit) {
      EXPECT_THROW(
          {
            CallScope call(store());
            store().book(_session, 3, 500, "poste-1");
            call.release();
          },
          StoreError);
      EXPECT_THROW(store().topUp(kAccount, 4, 500, "in-lost-pass", "ann"), StoreError);
      EXPECT_THROW(store().findAccount(kAccount), StoreError);
    }
    // Lost before COMMIT reached it, the database kept nothing; the store cannot tell that from a
    // loss after it, and says the commit's fate is unknown: a failure either way.
    EXPECT_NE(errorOf([&] { store().commitPass(); }), "");
    EXPECT_FALSE(store().inPass());
    EXPECT_EQ(store().booked(_session, 1), 0);
    EXPECT_EQ(store().ledgerSize(), entries);
  }
  // The next pass runs on a new connection.
  store().beginPass();
  store().book(_session, 1, 1000, "poste-1");
  store().commitPass();
  EXPECT_EQ(credit(0), 8150);
  EXPECT_TRUE(store().verify().intact);
}

TEST_F(PostgresStoreFault, AnotherServerAppendingToTheLedgerMakesWritesWaitThenFail) {
  open(200);
  const auto other = store::openStore(uri());
  other->beginPass();
  other->topUp(kAccount, 3, 1000, "other-1", "bob");
  EXPECT_NE(errorOf([&] { store().topUp(kAccount, 3, 1000, "mine-1", "ann"); }).find("locked"),
            std::string::npos);
  // In a pass, the waiting call fails alone.
  store().beginPass();
  EXPECT_THROW(store().book(_session, 1, 700, "poste-1"), StoreError);
  store().addEvent({0, "poste-1", store::EventKind::Notice, "", "", "still here", 2});
  store().commitPass();
  other->commitPass();
  EXPECT_FALSE(store().topUp(kAccount, 3, 1000, "mine-1", "ann").repeated);
  EXPECT_EQ(credit(1), 12000);
  EXPECT_EQ(store().eventsAfter(0).size(), 1u);
  EXPECT_TRUE(store().verify().intact);
}

TEST_F(PostgresStoreFault, ABookingThatCannotWriteItsEntryWritesNothing) {
  expectABookingThatCannotWriteItsEntryWritesNothing(
      store(), [this](const std::string& sql) { return rawExec(sql); });
}

TEST_F(PostgresStoreFault, TwoServerProcessesWritingAtOnceKeepOneIntactChain) {
  constexpr int kPasses = 150;
  constexpr int kTopUps = 2 * kPasses / 10;
  constexpr store::Thousandths kStep = 3;
  store().addStation({"poste-2", "hash", 0, ""});
  const struct {
    const char* what;
    const char* uriOptions;
  } kConnections[] = {
      {"with the database's defaults", ""},
      // The store's transactions do not depend on the isolation the database gives by default.
      {"with serializable transactions by default",
       "&options=-c%20default_transaction_isolation%3Dserializable"},
  };
  int round = 0;
  for (const auto& c : kConnections) {
    SCOPED_TRACE(c.what);
    ++round;
    const std::string sessions[] = {store().openSession("poste-1", kAccount, 1),
                                    store().openSession("poste-2", kAccount, 1)};
    const std::int64_t entriesBefore = store().ledgerSize();
    const store::Thousandths bookedCredit = credit(0), toppedUpCredit = credit(2);
    close();
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        try {
          const auto db = store::openStore(uri() + c.uriOptions);
          for (int i = 1; i <= kPasses; ++i) {
            db->beginPass();
            db->book(sessions[w], 1, i * kStep, "writer");
            if (i % 10 == 0) {
              db->topUp(kAccount, 4, 100,
                        "w" + std::to_string(round) + std::to_string(w) + "-" + std::to_string(i),
                        "ann");
            }
            db->commitPass();
          }
        } catch (const std::exception& error) {
          std::fprintf(stderr, "writer %d failed: %s\n", w, error.what());
          _exit(1);
        }
        _exit(0);
      }
      writers.push_back(child);
    }
    for (pid_t writer : writers) {
      int status = 0;
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    open();
    const store::VerifyResult verified = store().verify();
    EXPECT_TRUE(verified.intact) << verified.why;
    EXPECT_EQ(store().ledgerSize(), entriesBefore + 2 * kPasses + kTopUps);
    EXPECT_EQ(credit(0), bookedCredit - 2 * kPasses * kStep);
    EXPECT_EQ(credit(2), toppedUpCredit + kTopUps * 100);
  }
}

TEST_F(PostgresStoreFault, ADatabaseFromANewerProgramIsRefusedAndLeftAlone) {
  close();
  const int newer = kProgramVersion + 6;
  ASSERT_EQ(rawExec("UPDATE schema_version SET version = " + std::to_string(newer)), "");
  EXPECT_EQ(errorOf([&] { open(); }),
            "database schema version " + std::to_string(newer) + " is newer than this program (" +
                std::to_string(kProgramVersion) + "); use a newer vorlend-server");
  EXPECT_EQ(rawInteger("SELECT version FROM schema_version"), newer);
}

TEST_F(PostgresStoreFault, AFailedMigrationLeavesTheDatabaseAtItsVersion) {
  close();
  std::vector<store::Migration> migrations = store::postgresMigrations();
  migrations.push_back({kProgramVersion + 1,
                        "CREATE TABLE extra (x INTEGER); INSERT INTO no_such_table VALUES (1);"});
  {
    store::PostgresDb db(uri(), 1000);
    EXPECT_THROW(store::migrate(db, migrations), StoreError);
    EXPECT_EQ(store::schemaVersionOf(db), kProgramVersion);
  }
  EXPECT_EQ(rawInteger("SELECT count(*) FROM pg_tables WHERE tablename = 'extra'"), 0);
  migrations.back().sql = "CREATE TABLE extra (x INTEGER);";
  {
    store::PostgresDb db(uri(), 1000);
    store::migrate(db, migrations);
    EXPECT_EQ(store::schemaVersionOf(db), kProgramVersion + 1);
    store::migrate(db, migrations);  // nothing left to do
  }
  EXPECT_EQ(rawInteger("SELECT count(*) FROM pg_tables WHERE tablename = 'extra'"), 1);
  EXPECT_NE(errorOf([&] { open(); }).find("is newer than this program"), std::string::npos);
}

TEST_F(PostgresStoreFault, TheLedgerRefusesChangesAndVerifyFindsThoseMadeAroundItsTriggers) {
  for (const char* sql : {"UPDATE ledger SET amount = 0 WHERE id = 1",
                          "DELETE FROM ledger WHERE id = 4", "TRUNCATE ledger CASCADE"}) {
    EXPECT_NE(rawExec(sql).find("append-only"), std::string::npos) << sql;
  }
  store().book(_session, 1, 1000, "poste-1");
  store().book(_session, 1, 2500, "poste-1");
  ASSERT_TRUE(store().verify().intact);
  const struct {
    const char* what;
    const char* sql;
    std::int64_t brokenEntry;
  } kCases[] = {
      {"changed amount", "UPDATE ledger SET amount = amount - 1 WHERE id = 5", 5},
      {"deleted entry", "DELETE FROM ledger WHERE id = 5", 6},
      {"changed who", "UPDATE ledger SET who = 'nobody' WHERE id = 3", 3},
      {"credit changed without an entry",
       "UPDATE credits SET credit = credit + 5000 WHERE account = '1000000025' AND service = 3", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(rawExec(std::string("BEGIN; ALTER TABLE ledger DISABLE TRIGGER USER; ") + c.sql +
                      "; ROLLBACK"),
              "");
    EXPECT_TRUE(store().verify().intact);
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string undo =
        "CREATE TABLE saved_ledger AS SELECT * FROM ledger; "
        "CREATE TABLE saved_credits AS SELECT * FROM credits;";
    ASSERT_EQ(rawExec(undo + "ALTER TABLE ledger DISABLE TRIGGER USER; " + c.sql), "");
    const store::VerifyResult result = store().verify();
    EXPECT_FALSE(result.intact);
    EXPECT_EQ(result.brokenEntry, c.brokenEntry) << result.why;
    ASSERT_EQ(rawExec("DELETE FROM ledger; INSERT INTO ledger SELECT * FROM saved_ledger; "
                      "DELETE FROM credits; INSERT INTO credits SELECT * FROM saved_credits; "
                      "DROP TABLE saved_ledger, saved_credits; "
                      "ALTER TABLE ledger ENABLE TRIGGER USER"),
              "");
    ASSERT_TRUE(store().verify().intact);
  }
}

TEST(PostgresStoreOpen, AServerThatCannotBeReachedIsAStoreErrorThatKeepsThePasswordOut) {
  const std::string error =
      errorOf([] { store::openStore("postgresql://vorlend:secret-word@127.0.0.1:1/vorlend"); });
  EXPECT_NE(error.find("cannot connect to the database"), std::string::npos) << error;
  EXPECT_EQ(error.find("secret-word"), std::string::npos) << error;
  EXPECT_NE(errorOf([] { store::openStore("postgresql://[not a uri"); }), "");
}

TEST_F(PostgresStoreFault, StationsAndOperatorsFromBeforeBranchesJoinTheDefaultBranch) {
  const std::string old = newPostgresDatabase();
  ASSERT_FALSE(old.empty());
  {
    store::PostgresDb db(old, 1000);
    store::migrate(db, {store::postgresMigrations().front()});
    ASSERT_EQ(store::schemaVersionOf(db), 1);
  }
  ASSERT_EQ(postgresExec(
                old,
                "INSERT INTO stations (name, token_hash) VALUES ('poste-1', 'h');"
                "INSERT INTO stations (name, token_hash, branch) VALUES ('poste-2', 'h', 'nord');"
                "INSERT INTO operators (login, password_hash, role) VALUES ('ann', 'x', 'admin')"),
            "");
  {
    const auto migrated = store::openStore(old);
    EXPECT_EQ(migrated->schemaVersion(), kProgramVersion);
    EXPECT_EQ(migrated->findStation("poste-1")->branch, store::kDefaultBranch);
    EXPECT_EQ(migrated->findStation("poste-2")->branch, "nord");
    EXPECT_EQ(migrated->findOperator("ann")->branch, store::kDefaultBranch);
    EXPECT_EQ(migrated->branches(), (std::vector<std::string>{store::kDefaultBranch, "nord"}));
  }
  // Written around the store, an unknown branch is still refused.
  EXPECT_NE(
      postgresExec(old, "INSERT INTO stations (name, token_hash, branch) VALUES ('p3', 'h', 'x')"),
      "");
  EXPECT_NE(postgresExec(old, "UPDATE operators SET branch = 'x'"), "");
  dropPostgresDatabase(old);
}
