// Fake installation check: a scripted answer, and the paths it was asked about.
#include "fakes/FakeInstallSafety.h"

#include "fakes/FakeReset.h"
#include "platform/InstallSafety.h"

namespace fake::install_safety {
namespace {
std::string gWritable;
std::vector<std::string> gChecked;
}  // namespace

void SetWritableByOthers(const std::string& path) { gWritable = path; }
std::vector<std::string> Checked() { return gChecked; }

void Reset() {
  gWritable.clear();
  gChecked.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::install_safety

namespace platform {

std::string FindPathWritableByOthers(const char* path) {
  fake::install_safety::gChecked.push_back(path != nullptr ? path : "");
  return fake::install_safety::gWritable;
}

}  // namespace platform
