// openStore: the backend a location names.
#include "server/store/AccountStore.h"
#include "server/store/postgresql/PostgresStore.h"
#include "server/store/sqlite/SqliteStore.h"

namespace store {

std::unique_ptr<AccountStore> openStore(const std::string& location, const StoreOptions& options) {
  static const std::string kSqlitePrefix = "sqlite:";
  // Both PostgreSQL URI schemes pass the whole location on. "sqlite:" is stripped, so
  // "sqlite:/data/x.db" opens "/data/x.db". Any other non-empty text is taken as a SQLite path as
  // it stands.
  if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) {
    return openPostgresStore(location, options);
  }
  if (location.rfind(kSqlitePrefix, 0) == 0) {
    return openSqliteStore(location.substr(kSqlitePrefix.size()), options);
  }
  if (location.empty()) throw StoreError("no database given");
  return openSqliteStore(location, options);
}

std::string storeLocationInFolder(const std::string& dir) {
  // Avoids a doubled slash: "/srv/" and "/srv" both give "/srv/vorlend.db". An empty dir gives
  // "/vorlend.db".
  if (!dir.empty() && dir.back() == '/') return dir + "vorlend.db";
  return dir + "/vorlend.db";
}

}  // namespace store
