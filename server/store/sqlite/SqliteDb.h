// The SQLite connection the shared store logic runs on: one database file, its prepared
// statements kept for reuse, parameters always bound, and every failure turned into a StoreError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/sql/SqlConnection.h"

namespace store {

// Throws the StoreError for a failed SQLite call: what was being done, then SQLite's words, with
// a plain explanation for a full disk and a locked database.
[[noreturn]] void throwSqliteError(sqlite3* db, int code, const std::string& doing);

class SqliteDb : public SqlConnection {
public:
  // Opens (creating with mode 0600 if needed) the file; WAL, synchronous=FULL, foreign keys, the
  // busy timeout. StoreError when any of that fails.
  SqliteDb(const std::string& path, int busyTimeoutMs);
  ~SqliteDb() override;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // SQLite takes `?` as it is.
  std::unique_ptr<SqlCursor> run(const std::string& sql,
                                 const std::vector<SqlParam>& params) override;
  // In a savepoint of its own: SQLite keeps a transaction going after a failed statement, so the
  // statements before it are undone here.
  void runBatch(const std::vector<SqlStatementText>& statements) override;
  void exec(const char* sql, const std::string& doing) override;
  bool execQuietly(const char* sql) noexcept override;

  // IMMEDIATE: the write lock is taken now, so no call of the transaction waits for it half-way,
  // and no other process writes until it ends.
  void beginWrite(const std::string& doing) override { exec("BEGIN IMMEDIATE", doing); }
  void beginSnapshot(const std::string& doing) override { exec("BEGIN", doing); }
  void commit(const std::string& doing) override;
  void rollbackQuietly() noexcept override;
  bool transactionOpen() const override { return sqlite3_get_autocommit(_db) == 0; }
  bool transactionFailed() const override { return false; }
  // The write transaction holds the database's only write lock from its beginning.
  void lockLedger() override {}
  bool hasSchemaVersionTable() override;
  void beginMigration() override { exec("BEGIN IMMEDIATE", "migrating the database"); }

  sqlite3* handle() { return _db; }
  const std::string& path() const { return _path; }

private:
  sqlite3_stmt* statement(const std::string& sql);

  sqlite3* _db = nullptr;
  std::string _path;
  // Keyed by the SQL text; every statement is text of the program.
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

}  // namespace store
