// Numbered migrations built into the program, and the runner that brings any SQL database up to
// date with them; each backend gives its own scripts with the same numbers and meaning.
#pragma once

#include <vector>

#include "server/store/sql/SqlConnection.h"

namespace store {

struct Migration {
  int version;      // 1, 2, 3...: the schema version once it has run
  const char* sql;  // statements of the program, run as one script
};

// Brings the database to the last version of migrations, each in its own transaction with the
// version it reaches (SqlConnection::beginMigration, so that two programs opening one new
// database apply each once); a migration that fails leaves the database as it was before it.
// StoreError for a failure, or for a database newer than the last migration:
//   "database schema version 7 is newer than this program (5); use a newer vorlend-server".
void migrate(SqlConnection& db, const std::vector<Migration>& migrations);

// The database's schema version: 0 for a new, empty one.
int schemaVersionOf(SqlConnection& db);

}  // namespace store
