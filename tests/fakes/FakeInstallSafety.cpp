// Fake installation check: a scripted answer, and the paths it was asked about.
#include "fakes/FakeInstallSafety.h"

#include <map>

#include "fakes/FakeReset.h"
#include "platform/InstallSafety.h"

namespace fake::install_safety {
namespace {
// The answer for any path that has no answer of its own.
std::string gWritable;
std::vector<std::string> gChecked;
// Per-path answers, consulted before gWritable.
std::map<std::string, std::string> gWritableFor;
}  // namespace

void SetWritableByOthers(const std::string& path) { gWritable = path; }
void SetWritableByOthersFor(const std::string& path, const std::string& answer) {
  gWritableFor[path] = answer;
}
std::vector<std::string> Checked() { return gChecked; }

void Reset() {
  gWritable.clear();
  gChecked.clear();
  gWritableFor.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::install_safety

namespace platform {

std::string FindPathWritableByOthers(const char* path) {
  using namespace fake::install_safety;
  // A null path is recorded and looked up as "", so a per-path answer for "" covers it.
  gChecked.push_back(path != nullptr ? path : "");
  const auto found = gWritableFor.find(path != nullptr ? path : "");
  // Example: with "C:\\x" mapped to "C:\\x" and gWritable "D:", asking about "C:\\x" gives
  // "C:\\x"; any other path gives "D:".
  return found != gWritableFor.end() ? found->second : gWritable;
}

}  // namespace platform
