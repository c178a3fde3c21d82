// The PostgreSQL store: the shared SQL store (SqlAccountStore) on a PostgresDb, with what is its
// own: no backup of its own (the database server's tools make them).
#pragma once

#include <string>

#include "server/store/postgresql/PostgresDb.h"
#include "server/store/sql/SqlAccountStore.h"

namespace store {

class PostgresAccountStore : public SqlAccountStore {
public:
  PostgresAccountStore(const std::string& uri, const StoreOptions& options);

  void backup(const std::string& file) override;
};

}  // namespace store
