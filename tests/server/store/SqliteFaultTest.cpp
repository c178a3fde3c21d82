// What SQLite itself can do to the store: a schema from a newer program, a migration that fails,
// a full disk, another program holding the write lock, a file that is no database. Each gives a
// StoreError and leaves the data as it was; none is taken for a success.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "FailedBookingCheck.h"
#include "SqliteTestDb.h"

#include "server/store/DemoSeed.h"
#include "server/store/sqlite/SqliteDb.h"
#include "server/store/sqlite/SqliteMigrations.h"

using store::CallScope;
using store::StoreError;

namespace {

// The newest version this program migrates to, read from the migration list so the tests follow
// new migrations.
const int kProgramVersion = store::sqliteMigrations().back().version;

// The StoreError text of opening location, "" when it opens; the opened store is dropped at once
// and any other exception passes through.
std::string openError(const std::string& location) {
  try {
    store::openStore(location);
  } catch (const StoreError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

class SqliteStoreFault : public SqliteTestDb {};

TEST_F(SqliteStoreFault, TheFileIsInWalModeOwnerOnlyWithFullSyncAndForeignKeys) {
  EXPECT_EQ(rawInteger("SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'wal'"), 1);
  struct stat info {};
  ASSERT_EQ(stat(path().c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits, leaving owner read and write only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  sqlite3_stmt* stmt = nullptr;
  for (const char* pragma : {"PRAGMA synchronous", "PRAGMA foreign_keys"}) {
    ASSERT_EQ(sqlite3_prepare_v2(store().connection(), pragma, -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // synchronous 2 is FULL; foreign_keys 1 is on.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), std::string(pragma) == "PRAGMA synchronous" ? 2 : 1)
        << pragma;
    sqlite3_finalize(stmt);
  }
}

TEST_F(SqliteStoreFault, ADatabaseFromANewerProgramIsRefusedAndLeftAlone) {
  close();
  // Written with the store closed, as a newer program would have left the file.
  ASSERT_EQ(rawExec("UPDATE schema_version SET version = " + std::to_string(kProgramVersion + 6)),
            "");
  EXPECT_EQ(openError(path()), "database schema version " + std::to_string(kProgramVersion + 6) +
                                   " is newer than this program (" +
                                   std::to_string(kProgramVersion) +
                                   "); use a newer vorlend-server");
  // The refused open must neither migrate nor rewrite the version.
  EXPECT_EQ(rawInteger("SELECT version FROM schema_version"), kProgramVersion + 6);
}

TEST_F(SqliteStoreFault, ABookingThatCannotWriteItsEntryWritesNothing) {
  store::seedDemo(store());
  store().addStation({"poste-1", "hash", 0, ""});
  expectABookingThatCannotWriteItsEntryWritesNothing(
      store(), [this](const std::string& sql) { return rawExec(sql); });
}

TEST_F(SqliteStoreFault, AFailedMigrationLeavesTheDatabaseAtItsVersion) {
  close();
  std::vector<store::Migration> migrations = store::sqliteMigrations();
  // The added migration creates a table, then fails on a missing one; both must roll back
  // together.
  migrations.push_back({kProgramVersion + 1,
                        "CREATE TABLE extra (x INTEGER); INSERT INTO no_such_table VALUES (1);"});
  {
    store::SqliteDb db(path(), 1000);
    EXPECT_THROW(store::migrate(db, migrations), StoreError);
    EXPECT_EQ(store::schemaVersionOf(db), kProgramVersion);
  }
  // The version unchanged and no table extra show the migration ran as one transaction.
  EXPECT_EQ(rawInteger("SELECT count(*) FROM sqlite_master WHERE name = 'extra'"), 0);
  migrations.back().sql = "CREATE TABLE extra (x INTEGER);";
  {
    store::SqliteDb db(path(), 1000);
    store::migrate(db, migrations);
    EXPECT_EQ(store::schemaVersionOf(db), kProgramVersion + 1);
    // The version is now the last in the list, so this must do nothing and not throw.
    store::migrate(db, migrations);  // nothing left to do
  }
  EXPECT_EQ(rawInteger("SELECT count(*) FROM sqlite_master WHERE name = 'extra'"), 1);
  // The file is now at kProgramVersion + 1, past the program's own list, so openStore refuses it.
  EXPECT_NE(openError(path()).find("is newer than this program"), std::string::npos);
}

TEST_F(SqliteStoreFault, AFileThatIsNoDatabaseIsRefused) {
  close();
  // trunc replaces the whole file with plain text.
  std::ofstream(path(), std::ios::trunc) << "this is not a database, only a text file of words\n";
  EXPECT_NE(openError(path()), "");
  EXPECT_NE(openError(scratch() + "/no/such/folder/store.db"), "");
  // Each location must fail as a StoreError with a text; openError lets any other exception out.
  EXPECT_NE(openError("postgresql://localhost/vorlend"), "");
}

TEST_F(SqliteStoreFault, AFullDiskFailsTheCallAndKeepsEverythingBefore) {
  store::seedDemo(store());
  sqlite3_exec(store().connection(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
  // The limit cannot go below what the file holds: it is now "full" at its present size.
  int done = 0;
  bool full = false;
  const std::string padding(200, 'p');
  // Each top-up carries over 200 bytes of padding in its request id, so new pages are soon needed;
  // the bound ends the loop if the disk never fills, and the ASSERT then fails.
  for (int i = 0; i < 2000 && !full; ++i) {
    try {
      store().topUp("1000000025", 3, 1, padding + std::to_string(i), "ann");
      ++done;
    } catch (const StoreError& error) {
      full = true;
      EXPECT_NE(std::string(error.what()).find("disk is full"), std::string::npos) << error.what();
    }
  }
  ASSERT_TRUE(full);
  // The demo seed writes 4 entries and service 3 starts at 10000; each top-up that returned adds
  // one entry and 1: with done = 37, 41 entries and 10037.
  EXPECT_EQ(store().ledgerSize(), 4 + done);
  EXPECT_EQ(store().findAccount("1000000025")->subscriptions[1].credit, 10000 + done);
  EXPECT_TRUE(store().verify().intact);
  // With room again, the next top-up must succeed: the failure left the store usable.
  sqlite3_exec(store().connection(), "PRAGMA max_page_count = 1073741823", nullptr, nullptr,
               nullptr);
  store().topUp("1000000025", 3, 1, "after", "ann");
}

TEST_F(SqliteStoreFault, AFullDiskInAPassNeverReportsTheLostCallsAsCommitted) {
  store::seedDemo(store());
  sqlite3_exec(store().connection(), "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
  const std::string padding(200, 'p');
  store().beginPass();
  int succeeded = 0;
  bool full = false;
  for (int i = 0; i < 2000 && !full; ++i) {
    try {
      // The scope is released only once the top-up has returned; a throw destroys it unreleased.
      CallScope call(store());
      store().topUp("1000000025", 3, 1, padding + std::to_string(i), "ann");
      call.release();
      ++succeeded;
    } catch (const StoreError&) {
      full = true;
    }
  }
  ASSERT_TRUE(full);
  // SQLite may have ended the whole transaction: a later call must not write outside the pass.
  EXPECT_THROW(store().topUp("1000000025", 4, 1, "after-full", "ann"), StoreError);
  bool committed = true;
  try {
    store().commitPass();
  } catch (const StoreError&) {
    committed = false;
  }
  sqlite3_exec(store().connection(), "PRAGMA max_page_count = 1073741823", nullptr, nullptr,
               nullptr);
  // Reopening reads what reached the file, not what the store held in memory.
  open();
  // Either the pass was kept with every call reported done, or none of it was.
  const int kept = committed ? succeeded : 0;
  EXPECT_EQ(store().ledgerSize(), 4 + kept);
  EXPECT_EQ(store().findAccount("1000000025")->subscriptions[1].credit, 10000 + kept);
  // subscriptions[2] is service 4; 15000 unchanged shows "after-full" wrote nothing.
  EXPECT_EQ(store().findAccount("1000000025")->subscriptions[2].credit, 15000);
  EXPECT_TRUE(store().verify().intact);
}

TEST_F(SqliteStoreFault, ALockedDatabaseFailsWritesAfterTheBusyTimeout) {
  store::seedDemo(store());
  // A 100 ms busy timeout makes the locked writes fail quickly.
  open(100);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once without writing anything.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    store().topUp("1000000025", 1, 1000, "locked-1", "ann");
    ADD_FAILURE() << "a top-up succeeded while another program held the write lock";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
  }
  // A pass needs the write lock too; once refused, the store must not think it is in one.
  EXPECT_THROW(store().beginPass(), StoreError);
  EXPECT_FALSE(store().inPass());
  // Reading goes on (WAL): the operator's views stay up while the writer waits.
  EXPECT_EQ(store().findAccount("1000000025")->total, 35900);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The refused call left no entry, so the same request id is new: the total rises by 1000 to
  // 36900.
  EXPECT_FALSE(store().topUp("1000000025", 1, 1000, "locked-1", "ann").repeated);
  EXPECT_EQ(store().findAccount("1000000025")->total, 36900);
}

TEST_F(SqliteStoreFault, ABackupIsAWholeDatabaseThatVerifies) {
  store::seedDemo(store());
  const std::string copy = scratch() + "/copy.db";
  // A file already at the target is replaced whole.
  std::ofstream(copy) << "an older file, replaced";
  store().backup(copy);
  store().topUp("1000000025", 1, 1000, "after-backup", "ann");
  const auto restored = store::openStore(copy);
  EXPECT_EQ(restored->accounts().size(), 5u);
  // The top-up after the backup is not in the copy: still the demo total.
  EXPECT_EQ(restored->findAccount("1000000025")->total, 35900);
  EXPECT_TRUE(restored->verify().intact);
  EXPECT_THROW(store().backup(scratch() + "/no/such/folder/copy.db"), StoreError);
}

TEST_F(SqliteStoreFault, ASqlitePrefixedLocationOpensTheSameFile) {
  store::seedDemo(store());
  const auto again = store::openStore("sqlite:" + path());
  EXPECT_EQ(again->findAccount("1000000025")->total, 35900);
  EXPECT_EQ(store::storeLocationInFolder("/var/lib/vorlend"), "/var/lib/vorlend/vorlend.db");
  // A trailing slash is not doubled.
  EXPECT_EQ(store::storeLocationInFolder("/srv/v/"), "/srv/v/vorlend.db");
}

TEST_F(SqliteStoreFault, StationsAndOperatorsFromBeforeBranchesJoinTheDefaultBranch) {
  close();
  // The database and its WAL files go, so the first migration starts on a new file.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path() + suffix).c_str());
  {
    store::SqliteDb db(path(), 1000);
    // Only the first migration: the file is as an older program left it.
    store::migrate(db, {store::sqliteMigrations().front()});
    ASSERT_EQ(store::schemaVersionOf(db), 1);
  }
  ASSERT_EQ(
      rawExec("INSERT INTO stations (name, token_hash) VALUES ('poste-1', 'h');"
              "INSERT INTO stations (name, token_hash, branch) VALUES ('poste-2', 'h', 'nord');"
              "INSERT INTO operators (login, password_hash, role) VALUES ('ann', 'x', 'admin')"),
      "");
  open();
  EXPECT_EQ(store().schemaVersion(), kProgramVersion);
  EXPECT_EQ(store().findStation("poste-1")->branch, store::kDefaultBranch);
  EXPECT_EQ(store().findStation("poste-2")->branch, "nord");
  EXPECT_EQ(store().findOperator("ann")->branch, store::kDefaultBranch);
  EXPECT_EQ(store().branches(), (std::vector<std::string>{store::kDefaultBranch, "nord"}));
  // Written around the store, an unknown branch is still refused.
  EXPECT_NE(rawExec("INSERT INTO stations (name, token_hash, branch) VALUES ('poste-3', 'h', 'x')"),
            "");
  EXPECT_NE(rawExec("UPDATE operators SET branch = 'x'"), "");
}
