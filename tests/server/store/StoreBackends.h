// The backends the conformance suite runs against, and the fixture each of its cases starts
// from: a new, empty store of that backend.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/store/AccountStore.h"

struct StoreBackend {
  std::string name;  // a test name part: letters and digits only
  // The spec of a new, empty store; scratch is a folder the test removes afterwards.
  std::function<std::string(const std::string& scratch)> newSpec;
};

// Test names and messages show the backend by its name.
inline void PrintTo(const StoreBackend& backend, std::ostream* out) { *out << backend.name; }

// Every backend built in. A new backend is one more line in StoreBackends.cpp.
const std::vector<StoreBackend>& storeBackends();

// A case of the conformance suite: store() is a new store of the backend in GetParam().
class StoreTest : public ::testing::TestWithParam<StoreBackend> {
protected:
  void SetUp() override;
  void TearDown() override;

  store::AccountStore& store() { return *_store; }
  const std::string& spec() const { return _spec; }
  const std::string& scratch() const { return _scratch; }
  // Closes the store and opens it again from its spec.
  void reopen();
  // Closes the store (reopen() opens it again).
  void close() { _store.reset(); }

  // A station "station-1" and an account "1000000042" on plan 7 (services 1 and 2, steps 0.2
  // and 0.1), with 10.000 credits on service 1 and 5.000 on service 2.
  void addBasicAccount();

private:
  std::string _scratch;
  std::string _spec;
  std::unique_ptr<store::AccountStore> _store;
};

// Names the instantiations after their backend.
std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info);

#define INSTANTIATE_FOR_EVERY_BACKEND(Suite) \
  INSTANTIATE_TEST_SUITE_P(Store, Suite, ::testing::ValuesIn(storeBackends()), backendName)
