// The runner that applies the numbered migrations.
#include "server/store/sql/SqlMigrations.h"

#include <string>

namespace store {
namespace {

void refuseNewer(int version, int known) {
  if (version > known) {
    throw StoreError("database schema version " + std::to_string(version) +
                     " is newer than this program (" + std::to_string(known) +
                     "); use a newer vorlend-server");
  }
}

}  // namespace

int schemaVersionOf(SqlConnection& db) {
  if (!db.hasSchemaVersionTable()) return 0;
  SqlQuery version(db, "SELECT version FROM schema_version");
  return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

void migrate(SqlConnection& db, const std::vector<Migration>& migrations) {
  const int known = migrations.empty() ? 0 : migrations.back().version;
  // Checked before taking the write lock: a newer database is never written to, and one that is
  // up to date opens without waiting for a writer (a server in the middle of a pass).
  const int current = schemaVersionOf(db);
  refuseNewer(current, known);
  if (current == known) return;
  for (const Migration& migration : migrations) {
    db.beginMigration();
    try {
      db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
              "migrating the database");
      // Read again under the lock: another program may have migrated meanwhile.
      const int version = schemaVersionOf(db);
      refuseNewer(version, known);
      if (version < migration.version) {
        db.exec(migration.sql,
                "migrating the database to version " + std::to_string(migration.version));
        SqlQuery(db, "DELETE FROM schema_version").run();
        SqlQuery(db, "INSERT INTO schema_version (version) VALUES (?)")
            .bind(1, migration.version)
            .run();
      }
      db.commit("migrating the database");
    } catch (...) {
      db.rollbackQuietly();
      throw;
    }
  }
}

}  // namespace store
