// Scratch PostgreSQL databases for the tests: one new database per test on the cluster that
// VORLEND_TEST_POSTGRES names (scripts/with-postgres starts one), so tests run in parallel apart.
#pragma once

#include <string>

// The message a test skips with when no cluster is given.
extern const char kNoPostgresMessage[];

// Creates an empty database with a random name and returns its connection URI; "" when
// VORLEND_TEST_POSTGRES is not set. Fails the test (and returns "") when it cannot.
std::string newPostgresDatabase();
// Drops a database newPostgresDatabase made, closing its connections first.
void dropPostgresDatabase(const std::string& uri);
// Runs SQL on a connection of its own to the database uri names; libpq's error text, "" on
// success.
std::string postgresExec(const std::string& uri, const std::string& sql);
// A single integer the SQL selects, -1 when it fails.
long long postgresInteger(const std::string& uri, const std::string& sql);
