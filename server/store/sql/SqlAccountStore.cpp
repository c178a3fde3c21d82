// The SQL store's life, its passes and call savepoints, the ledger's lock, and its settings.
#include "server/store/sql/SqlAccountStore.h"

namespace store {

SqlAccountStore::SqlAccountStore(std::unique_ptr<SqlConnection> db,
                                 const std::vector<Migration>& migrations)
    : _db(std::move(db)) {
  migrate(*_db, migrations);
}

SqlAccountStore::~SqlAccountStore() { _db->rollbackQuietly(); }

int SqlAccountStore::schemaVersion() { return schemaVersionOf(*_db); }

void SqlAccountStore::transactionEnded() {
  _ledgerLockDepth = -1;
  _tailKnown = false;
}

void SqlAccountStore::lockLedger() {
  if (_ledgerLockDepth >= 0) return;
  // Held to the end of the transaction: two servers on one database append to the chain one
  // after the other, each reading credits and the last entry only once it holds the lock.
  _db->lockLedger();
  _ledgerLockDepth = _depth;
}

void SqlAccountStore::beginPass() {
  if (_inPass) throw StoreError("a pass is open already");
  if (_depth != 0) throw StoreError("a pass cannot begin inside a call");
  _db->beginWrite("starting a pass");
  transactionEnded();
  _inPass = true;
  _passLost = false;
}

void SqlAccountStore::commitPass() {
  if (!_inPass) throw StoreError("no pass is open");
  _inPass = false;
  if (_depth != 0 || _passLost || !_db->transactionOpen() || _db->transactionFailed()) {
    const bool callOpen = _depth != 0;
    _depth = 0;
    _passLost = false;
    _db->rollbackQuietly();
    transactionEnded();
    throw StoreError(callOpen ? "a call of the pass is still open; the pass was rolled back"
                              : "the pass failed in the database (a lost connection, a full "
                                "disk or a failed statement); none of it was kept");
  }
  try {
    _db->commit("committing the pass");
  } catch (...) {
    transactionEnded();
    throw;
  }
  transactionEnded();
}

void SqlAccountStore::rollbackPass() noexcept {
  if (!_inPass) return;
  _inPass = false;
  _passLost = false;
  _depth = 0;
  _db->rollbackQuietly();
  transactionEnded();
}

void SqlAccountStore::requireTransaction() {
  // The database may end the whole transaction by itself (a full disk, an I/O error, a lost
  // connection), and a statement that failed outside every savepoint ends what it will keep of
  // the pass: writing on would only seem to succeed, or would write outside the pass.
  if (_inPass && (!_db->transactionOpen() || (_depth == 0 && _db->transactionFailed()))) {
    _passLost = true;
  }
  if (_inPass && _passLost) {
    throw StoreError("the pass failed in the database; the call was not run");
  }
}

int SqlAccountStore::beginCall() {
  if (_inPass || _depth > 0) {
    requireTransaction();
    _db->savepoint();
  } else {
    _db->beginWrite("starting a write");
    transactionEnded();
    _ownTransaction = true;
  }
  return ++_depth;
}

void SqlAccountStore::releaseCall(int depth) {
  if (depth != _depth) {
    rollbackCall(depth);
    throw StoreError("calls were ended out of order; the call was undone");
  }
  --_depth;
  if (_ownTransaction && _depth == 0) {
    _ownTransaction = false;
    try {
      _db->commit("committing a write");
    } catch (...) {
      transactionEnded();
      throw;
    }
    transactionEnded();
    return;
  }
  requireTransaction();
  _db->releaseSavepoint();
  // The lock taken inside the call now belongs to the one around it.
  if (_ledgerLockDepth > _depth) _ledgerLockDepth = _depth;
}

void SqlAccountStore::rollbackCall(int depth) noexcept {
  _depth = depth - 1;
  if (_ledgerLockDepth >= depth) _ledgerLockDepth = -1;
  // What the call appended is gone: the tail is read again.
  _tailKnown = false;
  if (_ownTransaction && _depth == 0) {
    _ownTransaction = false;
    _db->rollbackQuietly();
    transactionEnded();
  } else if (!_db->rollbackToSavepoint()) {
    if (_inPass) _passLost = true;
  }
}

Settings SqlAccountStore::settings() {
  SqlQuery query(*_db, "SELECT maintenance, book_every_seconds FROM settings WHERE id = 1");
  Settings settings;
  if (query.step()) {
    settings.maintenance = query.integer(0) != 0;
    settings.bookEverySeconds = static_cast<int>(query.integer(1));
  }
  return settings;
}

void SqlAccountStore::setSettings(const Settings& settings) {
  if (settings.bookEverySeconds <= 0) throw StoreError("bookEverySeconds must be above 0");
  WriteScope call(*this);
  SqlQuery(*_db, "UPDATE settings SET maintenance = ?, book_every_seconds = ? WHERE id = 1")
      .bind(1, settings.maintenance ? 1 : 0)
      .bind(2, settings.bookEverySeconds)
      .run();
  call.release();
}

}  // namespace store
