// The SQLite backend of AccountStore (being written: refuses every database for now).
#include "server/store/sqlite/SqliteStore.h"

namespace store {

std::unique_ptr<AccountStore> openSqliteStore(const std::string& path, const StoreOptions&) {
  throw StoreError("cannot open " + path + ": the SQLite store is not built yet");
}

}  // namespace store
