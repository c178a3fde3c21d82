// The SQLite schema as numbered migrations built into the program, and the code that brings a
// database up to date with them.
#pragma once

#include <vector>

#include "server/store/sqlite/SqliteDb.h"

namespace store {

struct Migration {
  int version;      // 1, 2, 3...: the schema version once it has run
  const char* sql;  // statements of the program, run as one script
};

// Every migration of this program, in order; the last one's version is the program's.
const std::vector<Migration>& sqliteMigrations();

// Brings the database to the last version of migrations, each in its own transaction with the
// version it reaches; a migration that fails leaves the database as it was before it. StoreError
// for a failure, or for a database newer than the last migration:
//   "database schema version 7 is newer than this program (5); use a newer vorlend-server".
void migrateSqlite(SqliteDb& db, const std::vector<Migration>& migrations);

// The database's schema version: 0 for a new, empty one.
int sqliteSchemaVersion(SqliteDb& db);

}  // namespace store
