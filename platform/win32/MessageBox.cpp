// Customer notices on Windows. A service runs in session 0, whose desktop nobody sees: the box is
// sent to the customer's session, and shown as a service-notification box where that cannot be done
// (no terminal services, no session found, Wine).
#include "platform/MessageBox.h"

#include <cstring>

#include "platform/common/CustomerSession.h"
#include "platform/win32/TerminalServices.h"
#include "platform/win32/WindowsApi.h"

namespace platform {

void ShowServiceMessageBox(const char* text, const char* caption, MessageBoxIcon icon) {
  UINT type = MB_OK;
  if (icon == MessageBoxIcon::Information) type |= MB_ICONINFORMATION;
  const std::uint32_t session = win32::FindCustomerSession();
  if (session != common::kNoSession && text != nullptr && caption != nullptr) {
    DWORD response = 0;
    // Waits, with no time limit, until the customer dismisses the box, as the fallback does.
    if (win32::Calls().sendMessage(WTS_CURRENT_SERVER_HANDLE, session, const_cast<LPSTR>(caption),
                                   static_cast<DWORD>(std::strlen(caption)),
                                   const_cast<LPSTR>(text), static_cast<DWORD>(std::strlen(text)),
                                   type, 0, &response, TRUE))
      return;
  }
  MessageBoxA(nullptr, text, caption, type | MB_SERVICE_NOTIFICATION);
}

}  // namespace platform
