// The top-level windows of the interactive desktop, as the lock-down minimises them.
#pragma once

#include "platform/Window.h"

namespace platform {

// Called for every top-level window; answering false ends the enumeration.
using TopLevelWindowVisitor = bool (*)(WindowHandle hwnd, LParam lParam);

// Visits the top-level windows of the desktop; false when they cannot be enumerated.
bool EnumerateTopLevelWindows(TopLevelWindowVisitor visit, LParam lParam);
bool IsWindowShown(WindowHandle hwnd);
void MinimizeWindow(WindowHandle hwnd);

}  // namespace platform
