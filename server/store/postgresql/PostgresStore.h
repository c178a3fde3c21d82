// The PostgreSQL backend of AccountStore: one libpq connection to the database a URI names.
#pragma once

#include <memory>
#include <string>

#include "server/store/AccountStore.h"

namespace store {

// Connects to the database the libpq connection URI names ("postgresql://user@host/db") and runs
// its migrations.
std::unique_ptr<AccountStore> openPostgresStore(const std::string& uri,
                                                const StoreOptions& options);

}  // namespace store
