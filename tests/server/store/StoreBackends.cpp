// The list of backends, and the fixture that gives each case a new store.
#include "StoreBackends.h"

#include "support/TempDir.h"

const std::vector<StoreBackend>& storeBackends() {
  static const std::vector<StoreBackend> kBackends = {
      {"Sqlite", [](const std::string& scratch) { return scratch + "/store.db"; }},
  };
  return kBackends;
}

std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info) {
  return info.param.name;
}

void StoreTest::SetUp() {
  _scratch = MakeTempDir();
  ASSERT_FALSE(_scratch.empty());
  _spec = GetParam().newSpec(_scratch);
  _store = store::openStore(_spec);
}

void StoreTest::TearDown() {
  _store.reset();
  RemoveTree(_scratch);
}

void StoreTest::reopen() {
  _store.reset();
  _store = store::openStore(_spec);
}

void StoreTest::addBasicAccount() {
  store().addStation({"station-1", "hash-1", 0, ""});
  store().putPlan({7, {{1, 200}, {2, 100}}});
  store().addAccount("1000000042", 7);
  store().topUp("1000000042", 1, 10000, "basic-1", "cashier");
  store().topUp("1000000042", 2, 5000, "basic-2", "cashier");
}
