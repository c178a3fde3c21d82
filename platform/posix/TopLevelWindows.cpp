// An agent on Linux sees no desktop windows of the customer: there is nothing to enumerate, and
// the agent's own hidden windows are never shown.
#include "platform/TopLevelWindows.h"

namespace platform {

bool EnumerateTopLevelWindows(TopLevelWindowVisitor, LParam) { return true; }
bool IsWindowShown(WindowHandle) { return false; }
void MinimizeWindow(WindowHandle) {}

}  // namespace platform
