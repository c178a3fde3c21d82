// Fake current directory and executable spelling.
#include "fakes/FakePaths.h"

#include <cstring>

#include "fakes/FakeReset.h"
#include "platform/Paths.h"

namespace fake::paths {
namespace {
// Answer of GetCurrentDirectoryPath; empty makes it fail.
std::string gDir;
// Set only by Reset, which runs at static initialisation through gInitialised.
char gSeparator;
std::string gExe;
std::string gProgramFolder;
}  // namespace

void SetCurrentDirectory(const std::string& dir) { gDir = dir; }
void SetSpelling(char separator, const std::string& executableName) {
  gSeparator = separator;
  gExe = executableName;
}

void SetProgramFolder(const std::string& dir) { gProgramFolder = dir; }

void Reset() {
  gDir = "/opt/vorlend";
  gProgramFolder = "/opt/vorlend";
  gSeparator = '/';
  gExe = "vorlend";
}
FAKE_REGISTER_RESET(Reset);
// The defaults hold before any test resets.
static const bool gInitialised = (Reset(), true);

}  // namespace fake::paths

namespace platform {

// Returns 0 when the directory is empty, the buffer is null, or the capacity cannot hold the path
// plus its terminator. Otherwise it returns the length without the terminator. Example:
// "/opt/vorlend" is 12 chars, so it needs capacity 13 and returns 12.
std::size_t GetCurrentDirectoryPath(char* buffer, std::size_t capacity) {
  const std::string& dir = fake::paths::gDir;
  if (dir.empty() || buffer == nullptr || dir.size() + 1 > capacity) return 0;
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return dir.size();
}

char PathSeparator() { return fake::paths::gSeparator; }
// The pointer stays valid only until the next SetSpelling or Reset.
const char* ServiceExecutableName() { return fake::paths::gExe.c_str(); }
std::string ProgramFolder() { return fake::paths::gProgramFolder; }

}  // namespace platform
