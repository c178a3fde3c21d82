// The SQLite store: the shared SQL store (SqlAccountStore) on a SqliteDb, with what only SQLite
// has: a backup of the whole file while the store stays in use, and its raw connection.
#pragma once

#include <string>

#include "server/store/sql/SqlAccountStore.h"
#include "server/store/sqlite/SqliteDb.h"

namespace store {

class SqliteAccountStore : public SqlAccountStore {
public:
  SqliteAccountStore(const std::string& path, const StoreOptions& options);

  // SQLite's own connection, for tests and tools that need SQLite itself (a size limit, a look
  // at the raw tables). Writing through it bypasses every rule of the store.
  sqlite3* connection() { return sqlite().handle(); }

  void backup(const std::string& file) override;

private:
  SqliteDb& sqlite() { return static_cast<SqliteDb&>(db()); }
};

}  // namespace store
