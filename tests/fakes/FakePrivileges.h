// Administrator membership for platform/Privileges.h, as the test sets it.
#pragma once

namespace fake::privileges {

void SetAdministrator(bool administrator);  // false at first
void Reset();

}  // namespace fake::privileges
