// The SQLite connection, its statement cache and the translation of SQLite's failures.
#include "server/store/sqlite/SqliteDb.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace store {

void throwSqliteError(sqlite3* db, int code, const std::string& doing) {
  const int primary = code & 0xff;
  std::string message = doing + ": ";
  if (primary == SQLITE_FULL) {
    message += "the disk is full or the database reached its size limit";
  } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    message += "the database is locked by another program (waited for it in vain)";
  } else if (db != nullptr && sqlite3_errcode(db) == code) {
    message += sqlite3_errmsg(db);
  } else {
    message += sqlite3_errstr(code);
  }
  throw StoreError(message);
}

Query::Query(SqliteDb& db, const char* sql) : _db(db), _stmt(db.statement(sql)) {
  // One cached statement cannot serve two runs at once: the inner one would reset the outer.
  if (sqlite3_stmt_busy(_stmt)) throw StoreError("a database statement is already running");
}

Query::~Query() {
  sqlite3_reset(_stmt);
  sqlite3_clear_bindings(_stmt);
}

Query& Query::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(_stmt, index, value);
  if (rc != SQLITE_OK) throwSqliteError(_db._db, rc, "binding a value");
  return *this;
}

Query& Query::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT: SQLite takes its own copy, so the string may go before the step.
  const int rc =
      sqlite3_bind_text64(_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) throwSqliteError(_db._db, rc, "binding a text");
  return *this;
}

Query& Query::bindNull(int index) {
  const int rc = sqlite3_bind_null(_stmt, index);
  if (rc != SQLITE_OK) throwSqliteError(_db._db, rc, "binding a value");
  return *this;
}

bool Query::step() {
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throwSqliteError(_db._db, rc, "database statement failed");
}

void Query::run() {
  while (step()) {
  }
}

bool Query::isNull(int column) { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

std::int64_t Query::integer(int column) { return sqlite3_column_int64(_stmt, column); }

std::string Query::text(int column) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(_stmt, column));
  const int size = sqlite3_column_bytes(_stmt, column);
  return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

SqliteDb::SqliteDb(const std::string& path, int busyTimeoutMs) : _path(path) {
  // The database holds password and token hashes: created readable by its owner only (SQLite
  // gives its WAL and shared-memory files the same mode).
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw StoreError("cannot open the database " + path + ": " + std::strerror(errno));
  ::close(fd);
  const int rc =
      sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
    sqlite3_close_v2(_db);
    throw StoreError("cannot open the database " + path + ": " + message);
  }
  sqlite3_extended_result_codes(_db, 1);
  try {
    sqlite3_busy_timeout(_db, busyTimeoutMs);
    // WAL: readers never wait for the writer. It is a property of the file, so it is asked for
    // on every open and checked: a file that cannot go to WAL is refused.
    {
      Query mode(*this, "PRAGMA journal_mode=WAL");
      if (!mode.step() || mode.text(0) != "wal") {
        throw StoreError("cannot open the database " + path + ": it cannot use WAL journaling");
      }
    }
    // FULL: a commit is on the disk when it returns, so an answer given after it is never lost.
    exec("PRAGMA synchronous=FULL", "setting up the database " + path);
    exec("PRAGMA foreign_keys=ON", "setting up the database " + path);
  } catch (...) {
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    _statements.clear();
    sqlite3_close_v2(_db);
    throw;
  }
}

SqliteDb::~SqliteDb() {
  for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
  if (inTransaction()) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(_db);
}

void SqliteDb::exec(const char* sql, const std::string& doing) {
  const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(_db, rc, doing);
}

sqlite3_stmt* SqliteDb::statement(const char* sql) {
  auto found = _statements.find(sql);
  if (found != _statements.end()) return found->second;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(_db, rc, "preparing a database statement");
  _statements.emplace(sql, stmt);
  return stmt;
}

}  // namespace store
