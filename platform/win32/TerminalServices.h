// Inside the Windows platform only: the terminal-services calls that reach the customer's session
// from session 0, behind pointers a test can replace (Wine has one session and stubs them), and
// the session they are aimed at.
#pragma once
#include <cstdint>

#include "platform/win32/WindowsApi.h"
// After windows.h.
#include <wtsapi32.h>

namespace platform::win32 {

struct TerminalServices {
  BOOL(WINAPI* sendMessage)
  (HANDLE server, DWORD sessionId, LPSTR title, DWORD titleLength, LPSTR message,
   DWORD messageLength, DWORD style, DWORD timeoutSeconds, DWORD* response, BOOL wait);
  BOOL(WINAPI* logoffSession)(HANDLE server, DWORD sessionId, BOOL wait);
  DWORD(WINAPI* activeConsoleSessionId)();
  BOOL(WINAPI* processIdToSessionId)(DWORD processId, DWORD* sessionId);
  BOOL(WINAPI* exitWindows)
  (UINT flags, DWORD reason);  // the fallback logoff, never run under a test
};

// The calls in use: the system's unless a test has replaced some. Set before notices are raised.
TerminalServices& Calls();
// The system's own.
TerminalServices SystemCalls();

// The session of the customer's shell, as common/CustomerSession chooses it from a snapshot;
// common::kNoSession when there is none.
std::uint32_t FindCustomerSession();

}  // namespace platform::win32
