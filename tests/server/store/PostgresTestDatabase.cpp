// The scratch databases of the PostgreSQL tests, made and dropped through the cluster's
// superuser connection.
#include "PostgresTestDatabase.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <random>

const char kNoPostgresMessage[] =
    "VORLEND_TEST_POSTGRES is not set: the PostgreSQL backend is not tested (scripts/with-postgres "
    "runs a command with a cluster of its own)";

namespace {

// The key with its '=' as libpq spells it: withDatabase appends it and databaseOf searches for it,
// so the two stay in step.
const char kDatabaseParameter[] = "dbname=";

// The cluster's URI with another database: libpq takes the last dbname given.
std::string withDatabase(const std::string& base, const std::string& name) {
  return base + (base.find('?') == std::string::npos ? "?" : "&") + kDatabaseParameter + name;
}

std::string databaseOf(const std::string& uri) {
  const std::size_t at = uri.rfind(kDatabaseParameter);
  // rfind picks the last dbname=, the one withDatabase appended; sizeof counts the closing NUL,
  // hence the -1, so the name starts just after '='. A URI without it gives "".
  return at == std::string::npos ? "" : uri.substr(at + sizeof kDatabaseParameter - 1);
}

std::string adminExec(const std::string& sql) {
  const char* base = std::getenv("VORLEND_TEST_POSTGRES");
  // Works on the database the base URI names, never a scratch one, so a scratch database can be
  // dropped while no connection of this code is in it.
  return base ? postgresExec(base, sql) : "VORLEND_TEST_POSTGRES is not set";
}

}  // namespace

std::string newPostgresDatabase() {
  const char* base = std::getenv("VORLEND_TEST_POSTGRES");
  // An empty variable counts as unset, as for the skip in the fixtures.
  if (base == nullptr || *base == '\0') return "";
  std::random_device random;
  // Letters and digits only: the name is part of the CREATE DATABASE text.
  const std::string name =
      "vorlend_test_" + std::to_string(random()) + "_" + std::to_string(random());
  // The name is unquoted, so PostgreSQL folds it to lower case; it is lower case already, so the
  // URI built below names the same database.
  const std::string error = adminExec("CREATE DATABASE " + name);
  if (!error.empty()) {
    ADD_FAILURE() << "cannot create a test database: " << error;
    return "";
  }
  return withDatabase(base, name);
}

void dropPostgresDatabase(const std::string& uri) {
  const std::string name = databaseOf(uri);
  // Only names with the prefix given above are dropped; a URI without an appended dbname gives ""
  // and is left alone.
  if (name.rfind("vorlend_test_", 0) != 0) return;
  const std::string error = adminExec("DROP DATABASE " + name + " WITH (FORCE)");
  EXPECT_EQ(error, "") << "cannot drop the test database " << name;
}

std::string postgresExec(const std::string& uri, const std::string& sql) {
  PGconn* conn = PQconnectdb(uri.c_str());
  std::string error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = PQerrorMessage(conn);
  } else {
    // A no-op notice processor keeps server notices off the standard error, where libpq prints
    // them by default.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* res = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQerrorMessage(conn);
    PQclear(res);
  }
  PQfinish(conn);
  return error;
}

long long postgresInteger(const std::string& uri, const std::string& sql) {
  PGconn* conn = PQconnectdb(uri.c_str());
  long long value = -1;
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult* res = PQexec(conn, sql.c_str());
    // Exactly one row with a non-null first column is needed; anything else leaves -1.
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 && !PQgetisnull(res, 0, 0)) {
      value = std::atoll(PQgetvalue(res, 0, 0));
    }
    PQclear(res);
  }
  PQfinish(conn);
  return value;
}
