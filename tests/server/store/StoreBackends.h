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
  // The location of a new, empty store; scratch is a folder the test removes afterwards. "" when
  // the backend cannot be tested here: the case is then skipped with skipMessage.
  std::function<std::string(const std::string& scratch)> newLocation;
  // Removes what newLocation made outside the scratch folder; may be empty.
  std::function<void(const std::string& location)> removeLocation;
  std::string skipMessage;
};

// Test names and messages show the backend by its name.
inline void PrintTo(const StoreBackend& backend, std::ostream* out) { *out << backend.name; }

// Every backend built in. A new backend is one more line in StoreBackends.cpp.
const std::vector<StoreBackend>& storeBackends();

// A case of the conformance suite: store() is a new store of the backend in GetParam(). A
// fixture deriving from it returns from its SetUp at once when IsSkipped().
class StoreTest : public ::testing::TestWithParam<StoreBackend> {
protected:
  void SetUp() override;
  void TearDown() override;

  store::AccountStore& store() { return *_store; }
  const std::string& location() const { return _location; }
  const std::string& scratch() const { return _scratch; }
  // Closes the store and opens it again from its location.
  void reopen();
  // Closes the store (reopen() opens it again).
  void close() { _store.reset(); }

  // A station "station-1" and an account "1000000042" on plan 7 (services 1 and 2, steps 0.2
  // and 0.1), with 10.000 credits on service 1 and 5.000 on service 2.
  void addBasicAccount();

private:
  std::string _scratch;
  std::string _location;
  std::unique_ptr<store::AccountStore> _store;
};

// Names the instantiations after their backend.
std::string backendName(const ::testing::TestParamInfo<StoreBackend>& info);

#define INSTANTIATE_FOR_EVERY_BACKEND(Suite) \
  INSTANTIATE_TEST_SUITE_P(Store, Suite, ::testing::ValuesIn(storeBackends()), backendName)
