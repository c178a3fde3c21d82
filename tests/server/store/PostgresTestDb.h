// For the PostgreSQL-only tests: a store on a new database of the test cluster, and raw
// connections of their own that do what the store never would (end its connection, hold its
// locks, change its tables). Skipped when no cluster is given.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/store/AccountStore.h"

class PostgresTestDb : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  store::AccountStore& store() { return *_store; }
  const std::string& uri() const { return _uri; }
  void open(int busyTimeoutMs = 5000);
  void close() { _store.reset(); }

  // Runs SQL on a raw connection; the error text, "" on success.
  std::string rawExec(const std::string& sql);
  long long rawInteger(const std::string& sql);
  // Ends every other connection to the database, as an administrator or a restarted database
  // server would, and returns once they are gone.
  void terminateConnections();

private:
  std::string _uri;
  std::unique_ptr<store::AccountStore> _store;
};
