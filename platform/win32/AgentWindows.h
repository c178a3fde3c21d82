// Inside the Windows platform only: what the service host needs to know of the process's windows.
#pragma once

#include "platform/win32/WindowsApi.h"

namespace platform::win32 {

// Posts `message` to every window created through the window boundary that still exists (not to
// the notice boxes): the end of the customer's session reaches the agent this way, as the
// system's question would reach every top-level window of an interactive program.
void PostToAgentWindows(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32
