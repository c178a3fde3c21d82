// What the shared store logic needs of a database connection: statements written once with `?`
// placeholders (each backend turns them into its own), bound parameters, rows read by column,
// transactions, and every failure as a StoreError in words an operator can act on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/store/StoreTypes.h"

namespace store {

// A bound parameter: NULL, an integer, or a text (bytes, never read as SQL or re-encoded).
struct SqlParam {
  enum class Kind { Null, Integer, Text };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  std::string text;
};

// One statement with its parameters, for a batch.
struct SqlStatementText {
  std::string sql;
  std::vector<SqlParam> params;
};

// The rows of one run of a statement. The first next() moves to the first row.
class SqlCursor {
public:
  virtual ~SqlCursor() = default;
  // True with a row to read, false when done. StoreError on any failure.
  virtual bool next() = 0;
  // Rows the statement changed.
  virtual std::int64_t changes() const = 0;
  virtual bool isNull(int column) = 0;
  // An integer or boolean column (0 for NULL).
  virtual std::int64_t integer(int column) = 0;
  virtual std::string text(int column) = 0;
};

class SqlConnection {
public:
  virtual ~SqlConnection() = default;

  // Runs sql (with `?` placeholders, numbered from 1 in order) with params and returns its rows.
  // Statements are prepared once per connection and reused. StoreError on any failure.
  virtual std::unique_ptr<SqlCursor> run(const std::string& sql,
                                         const std::vector<SqlParam>& params) = 0;
  // Runs statements that return no rows, in order, as one: none of them is kept when one fails
  // (the database undoes them, or holds the transaction failed until the caller's savepoint is
  // rolled back). A backend sends them in one round trip where it can.
  virtual void runBatch(const std::vector<SqlStatementText>& statements) = 0;
  // Runs SQL text of the program that takes no parameters (savepoints, migration scripts).
  virtual void exec(const char* sql, const std::string& doing) = 0;
  // The same, never throwing; false on failure.
  virtual bool execQuietly(const char* sql) noexcept = 0;

  // A call's savepoint ("call"): set, kept (released), or rolled back to and released. A backend
  // may send the first two with the next statement, so that they cost no round trip of their
  // own; a failure then fails that statement, and transactionFailed() stays true until the
  // transaction ends.
  virtual void savepoint() { exec("SAVEPOINT call", "starting a call"); }
  virtual void releaseSavepoint() { exec("RELEASE SAVEPOINT call", "ending a call"); }
  // False when it failed: the transaction can then no longer be trusted.
  virtual bool rollbackToSavepoint() noexcept {
    return execQuietly("ROLLBACK TO SAVEPOINT call") && execQuietly("RELEASE SAVEPOINT call");
  }

  // Transactions. beginWrite opens one that may write (and takes what the backend needs for
  // that at once, or at lockLedger); beginSnapshot one that reads as of one moment.
  virtual void beginWrite(const std::string& doing) = 0;
  virtual void beginSnapshot(const std::string& doing) = 0;
  // StoreError when the commit did not happen; the transaction is over either way.
  virtual void commit(const std::string& doing) = 0;
  virtual void rollbackQuietly() noexcept = 0;
  // True while a transaction is open that can still go on: false once the database ended it by
  // itself (a full disk, a lost connection).
  virtual bool transactionOpen() const = 0;
  // A statement failed inside the open transaction and the database keeps nothing more of it
  // until a savepoint before the failure is rolled back to.
  virtual bool transactionFailed() const = 0;
  // Makes this transaction the only one that changes credits and appends to the ledger until it
  // ends, also against other processes writing to the same database. Before it returns, every
  // credit and ledger entry another writer committed is visible to the next statement.
  virtual void lockLedger() = 0;
  // Whether the schema_version table exists yet.
  virtual bool hasSchemaVersionTable() = 0;
  // Opens the transaction a migration runs in, so that two programs migrating one database at
  // once apply each migration once.
  virtual void beginMigration() = 0;
};

// One run of a statement, built up by chaining: bind, then step through the rows.
//
//   SqlQuery query(db, "SELECT credit FROM credits WHERE account = ? AND service = ?");
//   if (query.bind(1, name).bind(2, service).step()) ... query.integer(0) ...
class SqlQuery {
public:
  SqlQuery(SqlConnection& db, std::string sql) : _db(db), _sql(std::move(sql)) {}
  SqlQuery(const SqlQuery&) = delete;
  SqlQuery& operator=(const SqlQuery&) = delete;

  // Parameters by position, from 1.
  SqlQuery& bind(int index, std::int64_t value);
  SqlQuery& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  SqlQuery& bind(int index, const std::string& value);
  SqlQuery& bindNull(int index);

  // The first step runs the statement; each step then moves to the next row.
  bool step();
  // Runs the statement (one that returns no rows).
  void run();
  // Rows the statement changed (after run or step).
  std::int64_t changes() const { return _cursor ? _cursor->changes() : 0; }

  bool isNull(int column) { return _cursor->isNull(column); }
  std::int64_t integer(int column) { return _cursor->integer(column); }
  std::string text(int column) { return _cursor->text(column); }

  // The statement and its parameters, for SqlConnection::runBatch.
  SqlStatementText take() { return {std::move(_sql), std::move(_params)}; }

private:
  SqlParam& param(int index);

  SqlConnection& _db;
  std::string _sql;
  std::vector<SqlParam> _params;
  std::unique_ptr<SqlCursor> _cursor;
};

}  // namespace store
