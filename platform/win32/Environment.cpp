// The process environment on Windows, where the run-time library compares names without case.
#include "platform/Environment.h"

#include <cstdlib>
#include <cstring>

namespace platform {

const char* GetEnvironmentValue(const char* name) {
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr) return nullptr;
  return std::getenv(name);
}

}  // namespace platform
