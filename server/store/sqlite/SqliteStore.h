// The SQLite backend of AccountStore: one database file in WAL mode, synchronous=FULL.
#pragma once

#include <memory>
#include <string>

#include "server/store/AccountStore.h"

namespace store {

// Opens (or creates) the SQLite database at path and runs its migrations.
std::unique_ptr<AccountStore> openSqliteStore(const std::string& path, const StoreOptions& options);

}  // namespace store
