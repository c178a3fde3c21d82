// The SQLite-only fixture and its raw connection.
#include "SqliteTestDb.h"

#include "support/TempDir.h"

void SqliteTestDb::SetUp() {
  // Each test gets a folder of its own, so path() names a new file.
  _scratch = MakeTempDir();
  ASSERT_FALSE(_scratch.empty());
  open();
}

void SqliteTestDb::TearDown() {
  _store.reset();
  RemoveTree(_scratch);
}

void SqliteTestDb::open(int busyTimeoutMs) {
  // The old store is dropped first so its connection to the same file closes before the new one
  // opens.
  _store.reset();
  store::StoreOptions options;
  options.busyTimeoutMs = busyTimeoutMs;
  _store = std::make_unique<store::SqliteAccountStore>(path(), options);
}

std::string SqliteTestDb::rawExec(const std::string& sql) {
  sqlite3* db = nullptr;
  // A connection of its own, so it sees only committed data and meets the store's locks.
  sqlite3_open(path().c_str(), &db);
  char* error = nullptr;
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // No error text means success, returned as "".
  const std::string text = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  return text;
}

long long SqliteTestDb::rawInteger(const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path().c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  // Stays -1 when the SQL fails to prepare or yields no row.
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}
