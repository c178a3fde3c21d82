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

std::string ProgramFolder() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path cut to the buffer is answered with the buffer's full length.
  if (n == 0 || n >= sizeof path) return std::string();
  const std::string program(path, n);
  const std::size_t cut = program.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : program.substr(0, cut);
}

}  // namespace platform
