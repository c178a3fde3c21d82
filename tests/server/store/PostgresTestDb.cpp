// The PostgreSQL-only fixture and its raw connections.
#include "PostgresTestDb.h"

#include "PostgresTestDatabase.h"

void PostgresTestDb::SetUp() {
  _uri = newPostgresDatabase();
  if (_uri.empty()) {
    if (!HasFailure()) GTEST_SKIP() << kNoPostgresMessage;
    return;
  }
  open();
}

void PostgresTestDb::TearDown() {
  _store.reset();
  if (!_uri.empty()) dropPostgresDatabase(_uri);
}

void PostgresTestDb::open(int busyTimeoutMs) {
  _store.reset();
  store::StoreOptions options;
  options.busyTimeoutMs = busyTimeoutMs;
  _store = store::openStore(_uri, options);
}

std::string PostgresTestDb::rawExec(const std::string& sql) { return postgresExec(_uri, sql); }

long long PostgresTestDb::rawInteger(const std::string& sql) { return postgresInteger(_uri, sql); }

void PostgresTestDb::terminateConnections() {
  // OFFSET 0 keeps the filter below the call (the planner may order conditions as it likes);
  // with a timeout, pg_terminate_backend returns once the connection is really gone.
  EXPECT_GE(rawInteger("SELECT count(*) FROM (SELECT pid FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                       "OFFSET 0) AS others WHERE pg_terminate_backend(pid, 10000)"),
            1);
}
