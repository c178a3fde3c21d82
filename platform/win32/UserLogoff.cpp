// Forced logoff on Windows: ExitWindowsEx ends the interactive session itself, so the account
// name is not needed to find the user's processes.
#include "platform/UserLogoff.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

bool LogOffUser(const char* /*account*/) { return ExitWindowsEx(EWX_LOGOFF | EWX_FORCE, 0) != FALSE; }

}  // namespace platform
