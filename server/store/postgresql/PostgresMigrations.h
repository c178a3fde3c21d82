// The PostgreSQL schema as numbered migrations built into the program (the same numbers and
// meaning as SQLite's), and the code that brings a database up to date with them.
#pragma once

#include <cstdint>
#include <vector>

#include "server/store/postgresql/PostgresDb.h"

namespace store {

struct PostgresMigration {
  int version;      // 1, 2, 3...: the schema version once it has run
  const char* sql;  // statements of the program, run as one script
};

// Every migration of this program, in order; the last one's version is the program's.
const std::vector<PostgresMigration>& postgresMigrations();

// Brings the database to the last version of migrations, each in its own transaction with the
// version it reaches, under a lock so that two programs opening one new database apply each
// once; a migration that fails leaves the database as it was before it. StoreError for a
// failure, or for a database newer than the last migration:
//   "database schema version 7 is newer than this program (5); use a newer vorlend-server".
void migratePostgres(PostgresDb& db, const std::vector<PostgresMigration>& migrations);

// The database's schema version: 0 for a new, empty one.
int postgresSchemaVersion(PostgresDb& db);

// The advisory lock taken while migrating.
constexpr std::int64_t kMigrationLockKey = 0x766f726c656e6402;  // "vorlend" 2

}  // namespace store
