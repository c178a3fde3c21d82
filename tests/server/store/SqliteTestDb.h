// For the SQLite-only tests: a store in a scratch folder, and a second, raw connection to its file
// that does what the store never would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "server/store/sqlite/SqliteAccountStore.h"

class SqliteTestDb : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  store::SqliteAccountStore& store() { return *_store; }
  std::string path() const { return _scratch + "/store.db"; }
  const std::string& scratch() const { return _scratch; }
  void open(int busyTimeoutMs = 5000);
  void close() { _store.reset(); }

  // Runs SQL on a raw connection of its own; the SQLite error text, "" on success.
  std::string rawExec(const std::string& sql);
  // A single integer the SQL selects through a raw connection.
  long long rawInteger(const std::string& sql);

private:
  std::string _scratch;
  std::unique_ptr<store::SqliteAccountStore> _store;
};
