// The SQLite store's life, its passes and call savepoints, its settings and its backup.
#include "server/store/sqlite/SqliteAccountStore.h"

#include <cstdio>

#include "server/store/sqlite/SqliteMigrations.h"
#include "server/store/sqlite/SqliteStore.h"

namespace store {
namespace {

// Ends the connection's transaction, whatever state it is in; used on failure paths only.
void rollbackQuietly(SqliteDb& db) {
  if (db.inTransaction()) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

std::unique_ptr<AccountStore> openSqliteStore(const std::string& path,
                                              const StoreOptions& options) {
  return std::make_unique<SqliteAccountStore>(path, options);
}

SqliteAccountStore::SqliteAccountStore(const std::string& path, const StoreOptions& options)
    : _db(path, options.busyTimeoutMs) {
  migrateSqlite(_db, sqliteMigrations());
}

SqliteAccountStore::~SqliteAccountStore() { rollbackQuietly(_db); }

int SqliteAccountStore::schemaVersion() { return sqliteSchemaVersion(_db); }

void SqliteAccountStore::beginPass() {
  if (_inPass) throw StoreError("a pass is open already");
  if (_depth != 0) throw StoreError("a pass cannot begin inside a call");
  // IMMEDIATE: the write lock is taken now, so no call of the pass waits for it half-way.
  _db.exec("BEGIN IMMEDIATE", "starting a pass");
  _inPass = true;
  _passLost = false;
}

void SqliteAccountStore::commitPass() {
  if (!_inPass) throw StoreError("no pass is open");
  _inPass = false;
  if (_depth != 0 || _passLost || !_db.inTransaction()) {
    const bool callOpen = _depth != 0;
    _depth = 0;
    rollbackQuietly(_db);
    throw StoreError(callOpen ? "a call of the pass is still open; the pass was rolled back"
                              : "the database rolled the pass back after a failure; none of it "
                                "was kept");
  }
  try {
    _db.exec("COMMIT", "committing the pass");
  } catch (...) {
    rollbackQuietly(_db);
    throw;
  }
}

void SqliteAccountStore::rollbackPass() noexcept {
  if (!_inPass) return;
  _inPass = false;
  _passLost = false;
  _depth = 0;
  rollbackQuietly(_db);
}

void SqliteAccountStore::requireTransaction() {
  // SQLite ends the whole transaction by itself on some failures (a full disk, an I/O error):
  // writing on would write outside the pass, and its earlier calls are gone.
  if (_inPass && !_db.inTransaction()) {
    _passLost = true;
    throw StoreError("the database rolled the pass back after a failure; the call was not run");
  }
}

int SqliteAccountStore::beginCall() {
  if (_inPass || _depth > 0) {
    requireTransaction();
    _db.exec("SAVEPOINT call", "starting a call");
  } else {
    _db.exec("BEGIN IMMEDIATE", "starting a write");
    _ownTransaction = true;
  }
  return ++_depth;
}

void SqliteAccountStore::releaseCall(int depth) {
  if (depth != _depth) {
    rollbackCall(depth);
    throw StoreError("calls were ended out of order; the call was undone");
  }
  --_depth;
  if (_ownTransaction && _depth == 0) {
    _ownTransaction = false;
    try {
      _db.exec("COMMIT", "committing a write");
    } catch (...) {
      rollbackQuietly(_db);
      throw;
    }
    return;
  }
  requireTransaction();
  _db.exec("RELEASE call", "ending a call");
}

void SqliteAccountStore::rollbackCall(int depth) noexcept {
  _depth = depth - 1;
  if (_ownTransaction && _depth == 0) {
    _ownTransaction = false;
    rollbackQuietly(_db);
  } else if (_db.inTransaction()) {
    sqlite3_exec(_db.handle(), "ROLLBACK TO call; RELEASE call", nullptr, nullptr, nullptr);
  } else if (_inPass) {
    _passLost = true;
  }
}

Settings SqliteAccountStore::settings() {
  Query query(_db, "SELECT maintenance, book_every_seconds FROM settings WHERE id = 1");
  Settings settings;
  if (query.step()) {
    settings.maintenance = query.integer(0) != 0;
    settings.bookEverySeconds = static_cast<int>(query.integer(1));
  }
  return settings;
}

void SqliteAccountStore::setSettings(const Settings& settings) {
  if (settings.bookEverySeconds <= 0) throw StoreError("bookEverySeconds must be above 0");
  CallScope call(*this);
  Query(_db, "UPDATE settings SET maintenance = ?, book_every_seconds = ? WHERE id = 1")
      .bind(1, settings.maintenance ? 1 : 0)
      .bind(2, settings.bookEverySeconds)
      .run();
  call.release();
}

void SqliteAccountStore::backup(const std::string& file) {
  if (_inPass || _depth > 0) throw StoreError("a backup cannot be taken inside a pass");
  // Written beside the target and renamed over it: the file is a whole copy or not there.
  const std::string partial = file + ".partial";
  std::remove(partial.c_str());
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(partial.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  std::string failure;
  if (rc == SQLITE_OK) {
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", _db.handle(), "main");
    if (copy == nullptr) {
      failure = sqlite3_errmsg(target);
    } else {
      rc = sqlite3_backup_step(copy, -1);
      if (rc != SQLITE_DONE) failure = sqlite3_errstr(rc);
      rc = sqlite3_backup_finish(copy);
      if (failure.empty() && rc != SQLITE_OK) failure = sqlite3_errmsg(target);
    }
  } else {
    failure = target ? sqlite3_errmsg(target) : sqlite3_errstr(rc);
  }
  if (failure.empty() && sqlite3_close(target) != SQLITE_OK) failure = "cannot close the copy";
  if (!failure.empty()) {
    sqlite3_close_v2(target);
    std::remove(partial.c_str());
    throw StoreError("backup to " + file + " failed: " + failure);
  }
  if (std::rename(partial.c_str(), file.c_str()) != 0) {
    std::remove(partial.c_str());
    throw StoreError("backup to " + file + " failed: cannot rename the copy into place");
  }
}

}  // namespace store
