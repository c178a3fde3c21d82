// Forced logoff on Windows. ExitWindowsEx called by a service ends the service's own logon, not the
// customer's: the customer's session is logged off, and ExitWindowsEx is left for where that cannot
// be done. The account name is not needed either way.
#include "platform/UserLogoff.h"

#include "platform/common/CustomerSession.h"
#include "platform/win32/TerminalServices.h"
#include "platform/win32/WindowsApi.h"

namespace platform {

bool LogOffUser(const char* /*account*/) {
  const win32::TerminalServices& calls = win32::Calls();
  const std::uint32_t session = win32::FindCustomerSession();
  // Not waiting: the answer is whether the logoff was accepted, as ExitWindowsEx gives it.
  if (session != common::kNoSession &&
      calls.logoffSession(WTS_CURRENT_SERVER_HANDLE, session, FALSE))
    return true;
  return calls.exitWindows(EWX_LOGOFF | EWX_FORCE, 0) != FALSE;
}

}  // namespace platform
