// A thin layer over libpq: one connection, its statements prepared once and kept, parameters
// always bound, every failure turned into a StoreError, and a lost connection made again, but
// only between transactions.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/StoreTypes.h"

namespace store {

class PostgresDb;

// One run of a prepared statement: bind ($1, $2... by position from 1), then step through the
// rows. Texts go and come as raw bytes (binary format), so no byte is ever read as SQL or
// re-encoded; numbers go as decimal text.
class PgQuery {
public:
  PgQuery(PostgresDb& db, std::string sql);
  ~PgQuery();
  PgQuery(const PgQuery&) = delete;
  PgQuery& operator=(const PgQuery&) = delete;

  PgQuery& bind(int index, std::int64_t value);
  PgQuery& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  PgQuery& bind(int index, const std::string& value);
  PgQuery& bindNull(int index);

  // The first step runs the statement; each step then moves to the next row: true with a row to
  // read, false when done. StoreError on any failure.
  bool step();
  // Runs the statement (one that returns no rows).
  void run();
  // Rows the statement changed (after run or step).
  std::int64_t changes() const;

  bool isNull(int column);
  // An integer or boolean column.
  std::int64_t integer(int column);
  std::string text(int column);

private:
  struct Param {
    std::string bytes;
    bool binary = false;
    bool null = true;
  };
  Param& param(int index);

  PostgresDb& _db;
  std::string _sql;
  std::vector<Param> _params;
  PGresult* _result = nullptr;
  int _row = -1;
};

class PostgresDb {
public:
  // Connects (StoreError when it cannot) and sets the session up: commits wait for the disk,
  // lock waits end after lockTimeoutMs.
  PostgresDb(const std::string& uri, int lockTimeoutMs);
  ~PostgresDb();
  PostgresDb(const PostgresDb&) = delete;
  PostgresDb& operator=(const PostgresDb&) = delete;

  // Transactions. begin() connects again first when the connection was lost; inside a
  // transaction a lost connection only ever gives StoreErrors until it is ended. READ COMMITTED
  // whatever the database's default: each statement sees what was committed before it, so a
  // writer that has just taken the ledger's lock reads the credits and the chain's tail as the
  // writer before it left them.
  void begin(const char* sql = "BEGIN ISOLATION LEVEL READ COMMITTED");
  // StoreError when the commit did not happen (the transaction is then over, rolled back).
  void commit(const std::string& doing);
  void rollbackQuietly() noexcept;
  bool inTransaction() const { return _inTransaction; }
  // A statement failed inside the transaction outside any savepoint: the database will keep
  // nothing of it.
  bool transactionFailed() const;

  // Runs SQL text that is part of the program and takes no parameters (transaction control,
  // savepoints, migration scripts).
  void exec(const char* sql, const std::string& doing);
  // The same, never throwing; false on failure.
  bool execQuietly(const char* sql) noexcept;

  PGconn* handle() { return _conn; }

private:
  friend class PgQuery;
  // Before a statement: connects again after a loss when no transaction is open, and fails
  // otherwise.
  void ensureConnected();
  // Connects again from the URI (StoreError when it cannot), with the session set up.
  void connect();
  void setUpSession();
  // The name of the statement prepared for sql, preparing it on first use.
  const std::string& prepared(const std::string& sql);
  // Throws the StoreError for a failed result (res may be null), freeing it.
  [[noreturn]] void fail(PGresult* res, const std::string& doing);

  std::string _uri;
  int _lockTimeoutMs;
  PGconn* _conn = nullptr;
  bool _inTransaction = false;
  bool _committing = false;
  std::unordered_map<std::string, std::string> _statements;
};

}  // namespace store
