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

namespace {

// One run of a cached statement; reset with its bindings cleared when it ends, so the next use
// starts clean.
class SqliteCursor : public SqlCursor {
public:
  SqliteCursor(sqlite3* db, sqlite3_stmt* stmt, const std::vector<SqlParam>& params)
      : _db(db), _stmt(stmt) {
    // One cached statement cannot serve two runs at once: the inner one would reset the outer.
    if (sqlite3_stmt_busy(_stmt)) throw StoreError("a database statement is already running");
    int index = 0;
    for (const SqlParam& param : params) {
      ++index;
      int rc = SQLITE_OK;
      switch (param.kind) {
        case SqlParam::Kind::Null:
          rc = sqlite3_bind_null(_stmt, index);
          break;
        case SqlParam::Kind::Integer:
          rc = sqlite3_bind_int64(_stmt, index, param.integer);
          break;
        case SqlParam::Kind::Text:
          // SQLITE_STATIC: the parameters outlive the run.
          rc = sqlite3_bind_text64(_stmt, index, param.text.data(), param.text.size(),
                                   SQLITE_STATIC, SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) {
        sqlite3_clear_bindings(_stmt);
        throwSqliteError(_db, rc, "binding a value");
      }
    }
  }
  ~SqliteCursor() override {
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
  }

  bool next() override {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwSqliteError(_db, rc, "database statement failed");
  }
  std::int64_t changes() const override { return sqlite3_changes64(_db); }
  bool isNull(int column) override { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
  std::int64_t integer(int column) override { return sqlite3_column_int64(_stmt, column); }
  std::string text(int column) override {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(_stmt, column));
    const int size = sqlite3_column_bytes(_stmt, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
  }

private:
  sqlite3* _db;
  sqlite3_stmt* _stmt;
};

}  // namespace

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
      auto mode = run("PRAGMA journal_mode=WAL", {});
      if (!mode->next() || mode->text(0) != "wal") {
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
  rollbackQuietly();
  sqlite3_close_v2(_db);
}

void SqliteDb::exec(const char* sql, const std::string& doing) {
  const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(_db, rc, doing);
}

bool SqliteDb::execQuietly(const char* sql) noexcept {
  return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteDb::commit(const std::string& doing) {
  try {
    exec("COMMIT", doing);
  } catch (...) {
    rollbackQuietly();
    throw;
  }
}

void SqliteDb::rollbackQuietly() noexcept {
  if (transactionOpen()) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::unique_ptr<SqlCursor> SqliteDb::run(const std::string& sql,
                                         const std::vector<SqlParam>& params) {
  return std::make_unique<SqliteCursor>(_db, statement(sql), params);
}

void SqliteDb::runBatch(const std::vector<SqlStatementText>& statements) {
  exec("SAVEPOINT batch", "starting a batch of statements");
  try {
    for (const SqlStatementText& statement : statements) {
      auto cursor = run(statement.sql, statement.params);
      while (cursor->next()) {
      }
    }
  } catch (...) {
    execQuietly("ROLLBACK TO SAVEPOINT batch");
    execQuietly("RELEASE SAVEPOINT batch");
    throw;
  }
  exec("RELEASE SAVEPOINT batch", "ending a batch of statements");
}

bool SqliteDb::hasSchemaVersionTable() {
  auto table =
      run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'", {});
  return table->next();
}

sqlite3_stmt* SqliteDb::statement(const std::string& sql) {
  auto found = _statements.find(sql);
  if (found != _statements.end()) return found->second;
  sqlite3_stmt* stmt = nullptr;
  const int rc =
      sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(_db, rc, "preparing a database statement");
  _statements.emplace(sql, stmt);
  return stmt;
}

}  // namespace store
