// Customer notices on Windows: a service-notification message box, shown on the interactive
// user's desktop although the agent is a service with no visible window.
#include "platform/MessageBox.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

void ShowServiceMessageBox(const char* text, const char* caption, MessageBoxIcon icon) {
  UINT type = MB_OK | MB_SERVICE_NOTIFICATION;
  if (icon == MessageBoxIcon::Information) type |= MB_ICONINFORMATION;
  MessageBoxA(nullptr, text, caption, type);
}

}  // namespace platform
