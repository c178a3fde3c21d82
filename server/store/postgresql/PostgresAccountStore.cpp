// The PostgreSQL store's life, its passes and call savepoints, the lock on the ledger's tail, its
// settings, and why it takes no backup of its own.
#include "server/store/postgresql/PostgresAccountStore.h"

#include "server/store/postgresql/PostgresMigrations.h"
#include "server/store/postgresql/PostgresStore.h"

namespace store {

std::unique_ptr<AccountStore> openPostgresStore(const std::string& uri,
                                                const StoreOptions& options) {
  return std::make_unique<PostgresAccountStore>(uri, options);
}

PostgresAccountStore::PostgresAccountStore(const std::string& uri, const StoreOptions& options)
    : _db(uri, options.busyTimeoutMs) {
  migratePostgres(_db, postgresMigrations());
}

PostgresAccountStore::~PostgresAccountStore() { _db.rollbackQuietly(); }

int PostgresAccountStore::schemaVersion() { return postgresSchemaVersion(_db); }

void PostgresAccountStore::transactionEnded() { _chainLockDepth = -1; }

void PostgresAccountStore::lockChain() {
  if (_chainLockDepth >= 0) return;
  // Held to the end of the transaction: two servers on one database append to the chain one
  // after the other, each reading credits and the last entry only once it holds the tail.
  PgQuery(_db, "SELECT pg_advisory_xact_lock($1)").bind(1, kChainLockKey).run();
  _chainLockDepth = _depth;
}

void PostgresAccountStore::beginPass() {
  if (_inPass) throw StoreError("a pass is open already");
  if (_depth != 0) throw StoreError("a pass cannot begin inside a call");
  _db.begin();
  transactionEnded();
  _inPass = true;
  _passLost = false;
}

void PostgresAccountStore::commitPass() {
  if (!_inPass) throw StoreError("no pass is open");
  _inPass = false;
  if (_depth != 0 || _passLost || _db.transactionFailed()) {
    const bool callOpen = _depth != 0;
    _depth = 0;
    _passLost = false;
    _db.rollbackQuietly();
    transactionEnded();
    throw StoreError(callOpen ? "a call of the pass is still open; the pass was rolled back"
                              : "the pass failed in the database (a lost connection or a failed "
                                "statement); none of it was kept");
  }
  try {
    _db.commit("committing the pass");
  } catch (...) {
    transactionEnded();
    throw;
  }
  transactionEnded();
}

void PostgresAccountStore::rollbackPass() noexcept {
  if (!_inPass) return;
  _inPass = false;
  _passLost = false;
  _depth = 0;
  _db.rollbackQuietly();
  transactionEnded();
}

void PostgresAccountStore::requireTransaction() {
  // A statement that failed outside every savepoint (or a lost connection) ends what the
  // database will keep of the pass: writing on would only seem to succeed.
  if (_inPass && _depth == 0 && _db.transactionFailed()) _passLost = true;
  if (_inPass && _passLost) {
    throw StoreError("the pass failed in the database; the call was not run");
  }
}

int PostgresAccountStore::beginCall() {
  if (_inPass || _depth > 0) {
    requireTransaction();
    _db.exec("SAVEPOINT call", "starting a call");
  } else {
    _db.begin();
    transactionEnded();
    _ownTransaction = true;
  }
  return ++_depth;
}

void PostgresAccountStore::releaseCall(int depth) {
  if (depth != _depth) {
    rollbackCall(depth);
    throw StoreError("calls were ended out of order; the call was undone");
  }
  --_depth;
  if (_ownTransaction && _depth == 0) {
    _ownTransaction = false;
    try {
      _db.commit("committing a write");
    } catch (...) {
      transactionEnded();
      throw;
    }
    transactionEnded();
    return;
  }
  requireTransaction();
  _db.exec("RELEASE SAVEPOINT call", "ending a call");
  // The lock taken inside the call now belongs to the one around it.
  if (_chainLockDepth > _depth) _chainLockDepth = _depth;
}

void PostgresAccountStore::rollbackCall(int depth) noexcept {
  _depth = depth - 1;
  if (_chainLockDepth >= depth) _chainLockDepth = -1;
  if (_ownTransaction && _depth == 0) {
    _ownTransaction = false;
    _db.rollbackQuietly();
    transactionEnded();
  } else if (!_db.execQuietly("ROLLBACK TO SAVEPOINT call") ||
             !_db.execQuietly("RELEASE SAVEPOINT call")) {
    if (_inPass) _passLost = true;
  }
}

Settings PostgresAccountStore::settings() {
  PgQuery query(_db, "SELECT maintenance, book_every_seconds FROM settings WHERE id = 1");
  Settings settings;
  if (query.step()) {
    settings.maintenance = query.integer(0) != 0;
    settings.bookEverySeconds = static_cast<int>(query.integer(1));
  }
  return settings;
}

void PostgresAccountStore::setSettings(const Settings& settings) {
  if (settings.bookEverySeconds <= 0) throw StoreError("bookEverySeconds must be above 0");
  CallScope call(*this);
  PgQuery(_db, "UPDATE settings SET maintenance = $1, book_every_seconds = $2 WHERE id = 1")
      .bind(1, settings.maintenance ? 1 : 0)
      .bind(2, settings.bookEverySeconds)
      .run();
  call.release();
}

void PostgresAccountStore::backup(const std::string& file) {
  if (_inPass || _depth > 0) throw StoreError("a backup cannot be taken inside a pass");
  // The database server keeps the data; its own tools copy it consistently while it runs.
  throw StoreError("backup to " + file +
                   " is not done by vorlend-server for a PostgreSQL database; use pg_dump or "
                   "the database server's own backups");
}

}  // namespace store
