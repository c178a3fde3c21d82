// A scripted login name.
#include "fakes/FakeLogonName.h"

#include "fakes/FakeReset.h"
#include "platform/LogonName.h"

namespace fake::logon_name {
namespace {
// A separate flag, so Set("") means a session with an empty name, distinct from Clear().
bool gHasName = false;
std::string gName;
}  // namespace
void Set(const std::string& name) {
  gHasName = true;
  gName = name;
}
void Clear() {
  gHasName = false;
  gName.clear();
}
void Reset() { Clear(); }
FAKE_REGISTER_RESET(Reset);
}  // namespace fake::logon_name

namespace platform {
// On false the caller's string is left as it was.
bool ReadLogonUserName(std::string& name) {
  if (!fake::logon_name::gHasName) return false;
  name = fake::logon_name::gName;
  return true;
}
}  // namespace platform
