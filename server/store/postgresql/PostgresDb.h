// The PostgreSQL connection the shared store logic runs on, over libpq: statements prepared once
// per connection with `?` turned into `$1, $2...`, texts bound and read as raw bytes, batches sent
// in one round trip (pipeline mode), every failure turned into a StoreError, and a lost connection
// made again, but only between transactions.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/sql/SqlConnection.h"

namespace store {

// The advisory lock every writer of one database takes before it reads a credit or appends to
// the ledger.
constexpr std::int64_t kChainLockKey = 0x766f726c656e6401;  // "vorlend" 1
// The advisory lock taken while migrating.
constexpr std::int64_t kMigrationLockKey = 0x766f726c656e6402;  // "vorlend" 2

class PostgresDb : public SqlConnection {
public:
  // Connects (StoreError when it cannot) and sets the session up: commits wait for the disk,
  // lock waits end after lockTimeoutMs.
  PostgresDb(const std::string& uri, int lockTimeoutMs);
  ~PostgresDb() override;
  PostgresDb(const PostgresDb&) = delete;
  PostgresDb& operator=(const PostgresDb&) = delete;

  // Texts go and come as raw bytes (binary format), so no byte is ever read as SQL or
  // re-encoded; numbers go as decimal text.
  std::unique_ptr<SqlCursor> run(const std::string& sql,
                                 const std::vector<SqlParam>& params) override;
  // All sent at once and read back at once (libpq's pipeline mode): one round trip. After a
  // failure the database runs none of the rest and holds the transaction failed.
  void runBatch(const std::vector<SqlStatementText>& statements) override;
  void exec(const char* sql, const std::string& doing) override;
  bool execQuietly(const char* sql) noexcept override;
  // Sent with the next statement, or not at all for a call that ran none.
  void savepoint() override;
  void releaseSavepoint() override;
  bool rollbackToSavepoint() noexcept override;

  // A write transaction's BEGIN goes with its first statement (a transaction that runs none
  // costs nothing). READ COMMITTED whatever the database's default: each statement sees what was
  // committed before it, so a writer that has just taken the ledger's lock reads the credits and
  // the chain's tail as the writer before it left them. begin connects again first when the
  // connection was lost; inside a transaction a lost connection only ever gives StoreErrors until
  // it is ended.
  void beginWrite(const std::string& doing) override;
  void beginSnapshot(const std::string& doing) override;
  void commit(const std::string& doing) override;
  void rollbackQuietly() noexcept override;
  bool transactionOpen() const override;
  bool transactionFailed() const override;
  // pg_advisory_xact_lock(kChainLockKey): held to the end of the transaction, by every process
  // writing to the database. Sent with the next statement, which runs once it is held.
  void lockLedger() override;
  bool hasSchemaVersionTable() override;
  // Also takes kMigrationLockKey.
  void beginMigration() override;

  PGconn* handle() { return _conn; }

private:
  // One statement of a pipeline: program SQL without parameters, or a prepared one.
  struct PgItem {
    const char* sql;
    const std::string* name;
    const std::vector<SqlParam>* params;
  };
  // Sends the savepoints waiting and then items in one round trip (libpq's pipeline mode) and
  // returns the items' results, for the caller to free. StoreError for the first that failed
  // (the database then skipped the rest), or when the connection was lost.
  std::vector<PGresult*> pipeline(const std::vector<PgItem>& items, const std::string& doing);
  void begin(const char* sql, const std::string& doing);
  // Before a statement: connects again after a loss when no transaction is open, and fails
  // otherwise.
  void ensureConnected();
  // Connects again from the URI (StoreError when it cannot), with the session set up.
  void connect();
  void setUpSession();
  // Gives up a connection whose state is no longer known: every statement fails until the
  // transaction is ended, and the next one connects again.
  void drop() noexcept;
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
  // Statements of the program waiting for the next statement to go with: a transaction's BEGIN,
  // savepoints, the ledger's lock.
  struct Pending {
    std::string sql;
    // Its failure leaves the transaction in a state no later statement may build on.
    bool mustSucceed;
  };
  std::vector<Pending> _pending;
  // The transaction's BEGIN is among them: nothing of it has reached the database yet.
  bool _beginPending = false;
  // One that must succeed failed: the transaction must not be committed.
  bool _savepointFailed = false;
};

// sql with each `?` outside quotes turned into $1, $2... in order.
std::string postgresPlaceholders(const std::string& sql);

}  // namespace store
