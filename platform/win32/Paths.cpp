// The current directory and the agent's executable name on Windows.
#include "platform/Paths.h"

#include <limits>

#include "platform/win32/WindowsApi.h"

namespace platform {

std::size_t GetCurrentDirectoryPath(char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0 || capacity > std::numeric_limits<DWORD>::max()) return 0;
  // The answer is the length without the terminator when the path fits, else the size it needs.
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(capacity), buffer);
  if (length == 0 || length >= capacity) return 0;
  return length;
}

char PathSeparator() { return '\\'; }
const char* ServiceExecutableName() { return "vorlend.exe"; }

}  // namespace platform
