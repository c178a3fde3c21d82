// openStore: the backend a spec names.
#include "server/store/AccountStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace store {

std::unique_ptr<AccountStore> openStore(const std::string& spec, const StoreOptions& options) {
  static const std::string kSqlitePrefix = "sqlite:";
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0) {
    throw StoreError("this vorlend-server has no PostgreSQL support; use a SQLite file");
  }
  if (spec.rfind(kSqlitePrefix, 0) == 0) {
    return openSqliteStore(spec.substr(kSqlitePrefix.size()), options);
  }
  if (spec.empty()) throw StoreError("no database given");
  return openSqliteStore(spec, options);
}

std::string storeSpecInFolder(const std::string& dir) {
  if (!dir.empty() && dir.back() == '/') return dir + "vorlend.db";
  return dir + "/vorlend.db";
}

}  // namespace store
