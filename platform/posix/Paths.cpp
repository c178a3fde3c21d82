// The current directory and the agent's executable name on Linux.
#include "platform/Paths.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform {

std::size_t GetCurrentDirectoryPath(char* buffer, std::size_t capacity) {
  // Answers 0 for a null buffer, a zero capacity or a getcwd failure, such as a buffer too small
  // for the path; otherwise the length without the terminator.
  if (buffer == nullptr || capacity == 0 || getcwd(buffer, capacity) == nullptr) return 0;
  return std::strlen(buffer);
}

char PathSeparator() { return '/'; }
const char* ServiceExecutableName() { return "vorlend"; }

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // The readlink result is not terminated, so the string is built from its length n.
  if (n <= 0) return std::string();
  const std::string program(path, static_cast<std::size_t>(n));
  const std::size_t slash = program.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // For example, "/usr/bin/vorlend" gives "/usr/bin", and "/vorlend" gives "/" rather than an
  // empty string.
  return slash == 0 ? "/" : program.substr(0, slash);
}

}  // namespace platform
