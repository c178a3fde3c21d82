// The current directory and the agent's executable name on Linux.
#include "platform/Paths.h"

#include <unistd.h>

#include <cstring>

namespace platform {

std::size_t GetCurrentDirectoryPath(char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0 || getcwd(buffer, capacity) == nullptr) return 0;
  return std::strlen(buffer);
}

char PathSeparator() { return '/'; }
const char* ServiceExecutableName() { return "vorlend"; }

}  // namespace platform
