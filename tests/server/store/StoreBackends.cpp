// The list of backends, and the fixture that gives each case a new store.
#include "StoreBackends.h"

#include "PostgresTestDatabase.h"
#include "support/TempDir.h"

const std::vector<StoreBackend>& storeBackends() {
  // Built once, on the first call. The SQLite store is a file inside the scratch folder, so
  // RemoveTree deletes it and no removeLocation is needed. A PostgreSQL database must be dropped
  // on its own, and when newPostgresDatabase gives "" the case is skipped with kNoPostgresMessage.
  static const std::vector<StoreBackend> kBackends = {
      {"Sqlite", [](const std::string& scratch) { return scratch + "/store.db"; }, {}, ""},
      {"Postgresql", [](const std::string&) { return newPostgresDatabase(); }, dropPostgresDatabase,
       kNoPostgresMessage},
  };
  return kBackends;
}

std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info) {
  return info.param.name;
}

void StoreTest::SetUp() {
  _scratch = MakeTempDir();
  ASSERT_FALSE(_scratch.empty());
  _location = GetParam().newLocation(_scratch);
  if (_location.empty()) {
    // A backend that gives no location and has no skip message fails the case rather than skipping
    // it.
    ASSERT_FALSE(GetParam().skipMessage.empty()) << "no store of " << GetParam().name;
    GTEST_SKIP() << GetParam().skipMessage;
  }
  _store = store::openStore(_location);
}

void StoreTest::TearDown() {
  // The store is closed before its location and the scratch folder are removed.
  _store.reset();
  if (!_location.empty() && GetParam().removeLocation) GetParam().removeLocation(_location);
  RemoveTree(_scratch);
}

void StoreTest::reopen() {
  _store.reset();
  _store = store::openStore(_location);
}

void StoreTest::addBasicAccount() {
  store().addStation({"station-1", "hash-1", 0, ""});
  // Steps 200 and 100 are thousandths, the 0.2 and 0.1 of the header; the amounts 10000 and 5000
  // are 10.000 and 5.000 credits. The request ids "basic-1" and "basic-2" are now taken, and the
  // ledger starts with 2 entries.
  store().putPlan({7, {{1, 200}, {2, 100}}});
  store().addAccount("1000000042", 7);
  store().topUp("1000000042", 1, 10000, "basic-1", "cashier");
  store().topUp("1000000042", 2, 5000, "basic-2", "cashier");
}
