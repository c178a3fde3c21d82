// A scripted environment with Windows' case-insensitive names.
#include "fakes/FakeEnvironment.h"

#include <strings.h>

#include <deque>
#include <utility>

#include "fakes/FakeReset.h"
#include "platform/Environment.h"

namespace fake::environment {
namespace {
// A deque keeps the values where they are while variables are added.
std::deque<std::pair<std::string, std::string>> gVariables;
}  // namespace
void Set(const std::string& name, const std::string& value) {
  gVariables.emplace_back(name, value);
}
void Reset() { gVariables.clear(); }
FAKE_REGISTER_RESET(Reset);
}  // namespace fake::environment

namespace platform {
const char* GetEnvironmentValue(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& variable : fake::environment::gVariables) {
    if (strcasecmp(variable.first.c_str(), name) == 0) return variable.second.c_str();
  }
  return nullptr;
}
}  // namespace platform
