// A thin RAII layer over SQLite's C API: one connection, its prepared statements kept for reuse,
// parameters always bound, and every failure turned into a StoreError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/store/StoreTypes.h"

namespace store {

// Throws the StoreError for a failed SQLite call: what was being done, then SQLite's words, with
// a plain explanation for a full disk and a locked database.
[[noreturn]] void throwSqliteError(sqlite3* db, int code, const std::string& doing);

class SqliteDb;

// One run of a cached prepared statement: bind, step, read. The statement is reset and its
// bindings cleared when the Query ends, so the next use starts clean.
class Query {
public:
  Query(SqliteDb& db, const char* sql);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Parameters by position, from 1.
  Query& bind(int index, std::int64_t value);
  Query& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Query& bind(int index, const std::string& value);
  Query& bindNull(int index);

  // Steps once: true with a row to read, false when done. StoreError on any failure.
  bool step();
  // Steps until done (a statement that returns no rows).
  void run();

  bool isNull(int column);
  std::int64_t integer(int column);
  std::string text(int column);

private:
  SqliteDb& _db;
  sqlite3_stmt* _stmt;
};

class SqliteDb {
public:
  // Opens (creating with mode 0600 if needed) the file; WAL, synchronous=FULL, foreign keys, the
  // busy timeout. StoreError when any of that fails.
  SqliteDb(const std::string& path, int busyTimeoutMs);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs SQL text that is part of the program (never text from outside: no parameters).
  void exec(const char* sql, const std::string& doing);
  // True while a transaction is open on the connection.
  bool inTransaction() const { return sqlite3_get_autocommit(_db) == 0; }
  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(_db); }
  int changes() const { return sqlite3_changes(_db); }
  sqlite3* handle() { return _db; }
  const std::string& path() const { return _path; }

private:
  friend class Query;
  sqlite3_stmt* statement(const char* sql);

  sqlite3* _db = nullptr;
  std::string _path;
  // Keyed by the SQL text; every statement is text of the program.
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

}  // namespace store
