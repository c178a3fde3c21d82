// The desktop's top-level windows on Windows: EnumWindows, IsWindowVisible, ShowWindow.
#include "platform/TopLevelWindows.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {

struct Visit {
  TopLevelWindowVisitor visit;
  LParam lParam;
};

BOOL CALLBACK VisitWindow(HWND hwnd, LPARAM parameter) {
  const Visit* v = reinterpret_cast<const Visit*>(parameter);
  return v->visit(reinterpret_cast<WindowHandle>(hwnd), v->lParam) ? TRUE : FALSE;
}

}  // namespace

bool EnumerateTopLevelWindows(TopLevelWindowVisitor visit, LParam lParam) {
  if (visit == nullptr) return false;
  Visit v{visit, lParam};
  // A visitor that ends the walk makes EnumWindows answer FALSE without an error.
  SetLastError(ERROR_SUCCESS);
  return EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&v)) != FALSE ||
         GetLastError() == ERROR_SUCCESS;
}

bool IsWindowShown(WindowHandle hwnd) {
  return IsWindowVisible(reinterpret_cast<HWND>(hwnd)) != FALSE;
}

void MinimizeWindow(WindowHandle hwnd) { ShowWindow(reinterpret_cast<HWND>(hwnd), SW_MINIMIZE); }

}  // namespace platform
