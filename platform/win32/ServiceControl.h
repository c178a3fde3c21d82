// Inside the Windows platform only: the control handler the service control manager calls, so a
// test can hand it a notification the way the manager would.
#pragma once

#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

// A session-change notice of a logoff posts WM_QUERYENDSESSION (lParam ENDSESSION_LOGOFF) to the
// agent's windows; every control code then goes on to the registered control procedure.
DWORD WINAPI ServiceControlHandler(DWORD control, DWORD eventType, LPVOID eventData,
                                   LPVOID context);

}  // namespace platform::win32
