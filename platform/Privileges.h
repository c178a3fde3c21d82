// Whether this process holds administrator rights through its groups.
#pragma once

namespace platform {

// True when the process's groups include the administrators' group (on Windows the
// Administrators alias, enabled or not; on Linux root's group or sudo, wheel or admin).
bool ProcessInAdministratorsGroup();

}  // namespace platform
