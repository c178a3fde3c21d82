// The schema's migrations and the runner that applies them.
#include "server/store/sqlite/SqliteMigrations.h"

#include <string>

namespace store {
namespace {

// Version 1: the whole model. Amounts are INTEGER thousandths; texts are stored as given. The
// ledger refuses UPDATE and DELETE: entries are only appended (the hash chain shows a change made
// around the triggers).
const char kVersion1[] = R"SQL(
CREATE TABLE settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  maintenance INTEGER NOT NULL DEFAULT 0 CHECK (maintenance IN (0, 1)),
  book_every_seconds INTEGER NOT NULL DEFAULT 60 CHECK (book_every_seconds > 0)
);
INSERT INTO settings (id) VALUES (1);

CREATE TABLE applications (
  exe TEXT PRIMARY KEY,
  description TEXT NOT NULL,
  service INTEGER NOT NULL CHECK (service > 0)
);

CREATE TABLE plans (id INTEGER PRIMARY KEY CHECK (id > 0));
CREATE TABLE plan_services (
  plan INTEGER NOT NULL REFERENCES plans (id),
  service INTEGER NOT NULL CHECK (service > 0),
  step INTEGER NOT NULL CHECK (step >= 0),
  PRIMARY KEY (plan, service)
) WITHOUT ROWID;

CREATE TABLE accounts (
  user_name TEXT PRIMARY KEY,
  state TEXT NOT NULL CHECK (state IN ('active', 'suspended', 'not activated')),
  services_unavailable INTEGER NOT NULL DEFAULT 0 CHECK (services_unavailable IN (0, 1)),
  plan INTEGER REFERENCES plans (id)
);
CREATE TABLE credits (
  account TEXT NOT NULL REFERENCES accounts (user_name),
  service INTEGER NOT NULL CHECK (service > 0),
  credit INTEGER NOT NULL,
  PRIMARY KEY (account, service)
) WITHOUT ROWID;

CREATE TABLE stations (
  name TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL,
  last_seen INTEGER NOT NULL DEFAULT 0,
  branch TEXT NOT NULL DEFAULT ''
);
CREATE TABLE operators (
  login TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('admin', 'cashier')),
  branch TEXT NOT NULL DEFAULT ''
);

CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  station TEXT NOT NULL REFERENCES stations (name),
  account TEXT NOT NULL REFERENCES accounts (user_name),
  opened INTEGER NOT NULL,
  closed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX sessions_by_closed ON sessions (closed, opened);
CREATE TABLE usage (
  session TEXT NOT NULL REFERENCES sessions (id),
  service INTEGER NOT NULL,
  booked INTEGER NOT NULL CHECK (booked >= 0),
  PRIMARY KEY (session, service)
) WITHOUT ROWID;

CREATE TABLE ledger (
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL REFERENCES accounts (user_name),
  service INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('top-up', 'booking', 'correction')),
  amount INTEGER NOT NULL,
  balance_after INTEGER NOT NULL,
  who TEXT NOT NULL,
  at INTEGER NOT NULL,
  request_id TEXT NOT NULL UNIQUE,
  prev_hash TEXT NOT NULL,
  hash TEXT NOT NULL
);
CREATE INDEX ledger_by_account ON ledger (account, id);
CREATE TRIGGER ledger_no_update BEFORE UPDATE ON ledger
BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;
CREATE TRIGGER ledger_no_delete BEFORE DELETE ON ledger
BEGIN SELECT RAISE(ABORT, 'the ledger is append-only'); END;

CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  station TEXT NOT NULL REFERENCES stations (name),
  kind TEXT NOT NULL CHECK (kind IN ('refused', 'terminated', 'exhausted', 'notice')),
  user TEXT NOT NULL,
  exe TEXT NOT NULL,
  text TEXT NOT NULL,
  at INTEGER NOT NULL
);
)SQL";

}  // namespace

const std::vector<Migration>& sqliteMigrations() {
  static const std::vector<Migration> kMigrations = {{1, kVersion1}};
  return kMigrations;
}

int sqliteSchemaVersion(SqliteDb& db) {
  Query table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
  if (!table.step()) return 0;
  Query version(db, "SELECT version FROM schema_version");
  return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

void migrateSqlite(SqliteDb& db, const std::vector<Migration>& migrations) {
  const int known = migrations.empty() ? 0 : migrations.back().version;
  const auto refuseNewer = [&](int version) {
    if (version > known) {
      throw StoreError("database schema version " + std::to_string(version) +
                       " is newer than this program (" + std::to_string(known) +
                       "); use a newer vorlend-server");
    }
  };
  // Checked before taking the write lock: a newer database is never written to, and one that is
  // up to date opens without waiting for a writer (the server in the middle of a pass).
  const int current = sqliteSchemaVersion(db);
  refuseNewer(current);
  if (current == known) return;
  for (const Migration& migration : migrations) {
    // IMMEDIATE, then the version read again: two programs opening one new database at once
    // apply each migration once.
    db.exec("BEGIN IMMEDIATE", "migrating the database");
    try {
      db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
              "migrating the database");
      const int version = sqliteSchemaVersion(db);
      refuseNewer(version);
      if (version < migration.version) {
        db.exec(migration.sql,
                "migrating the database to version " + std::to_string(migration.version));
        Query(db, "DELETE FROM schema_version").run();
        Query(db, "INSERT INTO schema_version (version) VALUES (?)")
            .bind(1, migration.version)
            .run();
      }
      db.exec("COMMIT", "migrating the database");
    } catch (...) {
      if (db.inTransaction()) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

}  // namespace store
