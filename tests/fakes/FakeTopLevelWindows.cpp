// A scripted desktop whose windows can be enumerated and minimised.
#include "fakes/FakeTopLevelWindows.h"

#include "fakes/FakeReset.h"
#include "platform/TopLevelWindows.h"

namespace fake::desktop {
namespace {
// Scripted windows in the order the enumeration visits them.
std::vector<DesktopWindow> gWindows;
std::vector<platform::WindowHandle> gMinimized;
}  // namespace

void SetWindows(std::vector<DesktopWindow> windows) { gWindows = std::move(windows); }
std::vector<platform::WindowHandle> Minimized() { return gMinimized; }

void Reset() {
  gWindows.clear();
  gMinimized.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::desktop

namespace platform {

// Stops as soon as the visitor returns false, and answers true either way, also with no windows.
bool EnumerateTopLevelWindows(TopLevelWindowVisitor visit, LParam lParam) {
  for (const auto& window : fake::desktop::gWindows) {
    if (!visit(window.handle, lParam)) break;
  }
  return true;
}

// A handle not in the scripted list counts as not shown.
bool IsWindowShown(WindowHandle hwnd) {
  for (const auto& window : fake::desktop::gWindows) {
    if (window.handle == hwnd) return window.visible;
  }
  return false;
}

// Only records the handle: the list and its visibility stay as scripted, and a window minimised
// twice is listed twice.
void MinimizeWindow(WindowHandle hwnd) { fake::desktop::gMinimized.push_back(hwnd); }

}  // namespace platform
