// The PostgreSQL store's life, and why it takes no backup of its own.
#include "server/store/postgresql/PostgresAccountStore.h"

#include "server/store/postgresql/PostgresMigrations.h"
#include "server/store/postgresql/PostgresStore.h"

namespace store {

std::unique_ptr<AccountStore> openPostgresStore(const std::string& uri,
                                                const StoreOptions& options) {
  return std::make_unique<PostgresAccountStore>(uri, options);
}

PostgresAccountStore::PostgresAccountStore(const std::string& uri, const StoreOptions& options)
    : SqlAccountStore(std::make_unique<PostgresDb>(uri, options.busyTimeoutMs),
                      postgresMigrations()) {}

void PostgresAccountStore::backup(const std::string& file) {
  if (inPass()) throw StoreError("a backup cannot be taken inside a pass");
  // The database server keeps the data; its own tools copy it consistently while it runs.
  throw StoreError("backup to " + file +
                   " is not done by vorlend-server for a PostgreSQL database; use pg_dump or "
                   "the database server's own backups");
}

}  // namespace store
