// The process environment read with Windows' rule: names compare without regard to case.
#include "platform/Environment.h"

#include <strings.h>

#include <cstring>

extern char** environ;

namespace platform {

const char* GetEnvironmentValue(const char* name) {
  if (name == nullptr || environ == nullptr) return nullptr;
  const std::size_t length = std::strlen(name);
  if (length == 0 || std::strchr(name, '=') != nullptr) return nullptr;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (strncasecmp(*entry, name, length) == 0 && (*entry)[length] == '=')
      return *entry + length + 1;
  }
  return nullptr;
}

}  // namespace platform
