// Inside the Linux platform only: what the service host needs to know of the process's windows.
#pragma once

namespace platform::posix {

// Posts `message` (wParam 0, lParam 0) to every window of the process; the session-end request
// arrives this way, as the system's question would reach every top-level window.
void PostToAllWindows(unsigned message);

}  // namespace platform::posix
