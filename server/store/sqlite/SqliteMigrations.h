// The SQLite schema as numbered migrations built into the program (migrate() in
// server/store/sql/SqlMigrations.h applies them).
#pragma once

#include <vector>

#include "server/store/sql/SqlMigrations.h"

namespace store {

// Every migration of this program, in order; the last one's version is the program's.
const std::vector<Migration>& sqliteMigrations();

}  // namespace store
