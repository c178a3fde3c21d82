// Scripted administrator membership.
#include "fakes/FakePrivileges.h"

#include "fakes/FakeReset.h"
#include "platform/Privileges.h"

namespace fake::privileges {
namespace {
// The whole state: ProcessInAdministratorsGroup returns it as it is, and every Reset sets it back
// to false.
bool gAdministrator = false;
}
void SetAdministrator(bool administrator) { gAdministrator = administrator; }
void Reset() { gAdministrator = false; }
FAKE_REGISTER_RESET(Reset);
}  // namespace fake::privileges

namespace platform {
bool ProcessInAdministratorsGroup() { return fake::privileges::gAdministrator; }
}  // namespace platform
