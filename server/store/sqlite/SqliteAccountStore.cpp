// The SQLite store's life and its backup.
#include "server/store/sqlite/SqliteAccountStore.h"

#include <cstdio>

#include "server/store/sqlite/SqliteMigrations.h"
#include "server/store/sqlite/SqliteStore.h"

namespace store {

// Hands back the SQLite store through the general AccountStore interface; opening the file can
// throw StoreError.
std::unique_ptr<AccountStore> openSqliteStore(const std::string& path,
                                              const StoreOptions& options) {
  return std::make_unique<SqliteAccountStore>(path, options);
}

// The SqliteDb is built first and passed to SqlAccountStore together with the SQLite migration
// scripts.
SqliteAccountStore::SqliteAccountStore(const std::string& path, const StoreOptions& options)
    : SqlAccountStore(std::make_unique<SqliteDb>(path, options.busyTimeoutMs), sqliteMigrations()) {
}

void SqliteAccountStore::backup(const std::string& file) {
  if (inPass() || sqlite().transactionOpen()) {
    throw StoreError("a backup cannot be taken inside a pass");
  }
  // Written beside the target and renamed over it: the file is a whole copy or not there.
  const std::string partial = file + ".partial";
  // Any file already at the partial path is removed first, so the copy starts from no file.
  std::remove(partial.c_str());
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(partial.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  std::string failure;
  if (rc == SQLITE_OK) {
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", sqlite().handle(), "main");
    if (copy == nullptr) {
      failure = sqlite3_errmsg(target);
    } else {
      // A page count of -1 copies every page in one step; any result other than SQLITE_DONE counts
      // as a failure.
      rc = sqlite3_backup_step(copy, -1);
      if (rc != SQLITE_DONE) failure = sqlite3_errstr(rc);
      // Finish always runs to free the backup object; its own error is kept only when the step
      // gave none.
      rc = sqlite3_backup_finish(copy);
      if (failure.empty() && rc != SQLITE_OK) failure = sqlite3_errmsg(target);
    }
  } else {
    failure = target ? sqlite3_errmsg(target) : sqlite3_errstr(rc);
  }
  // On success the copy is closed before the rename; a failed close leaves the partial file to be
  // removed like any other failure.
  if (failure.empty() && sqlite3_close(target) != SQLITE_OK) failure = "cannot close the copy";
  if (!failure.empty()) {
    sqlite3_close_v2(target);
    std::remove(partial.c_str());
    throw StoreError("backup to " + file + " failed: " + failure);
  }
  // The rename puts the finished copy in place of the target.
  if (std::rename(partial.c_str(), file.c_str()) != 0) {
    std::remove(partial.c_str());
    throw StoreError("backup to " + file + " failed: cannot rename the copy into place");
  }
}

}  // namespace store
