// The supervision window's procedure: watch on creation, admission on hand-over, refresh on its
// own timer, consumption on another, and the end of the user's session.
#include "agent/SupervisionWindow.h"

#include "agent/UserWatch.h"
#include "platform/Window.h"

// Account admission and its customer/plan globals.
#include "agent/AccountAdmission.h"

// The process manager and the billing handler it reports to.
#include "billing/HandlerProcess.h"
#include "billing/StationSession.h"
#include "process/CProcessManager.h"

using namespace platform;

char szClassName[11] = "WindowsApp";
WindowHandle gHWND = nullptr;
CProcessManager* pProcessManager = nullptr;

namespace {
constexpr std::uintptr_t kTimerRefresh = 1;
constexpr std::uintptr_t kTimerConsumption = 2;
constexpr std::uintptr_t kTimerWatch = 3;
constexpr std::uint32_t kRefreshMs = 200;
constexpr std::uint32_t kConsumptionMs = 1000;
constexpr std::uint32_t kWatchMs = 1000;

void Admit(WindowHandle hwnd, char* pUsername) {
  if (!StartUserService(pUsername)) return;  // the watch hands the same user over again
  gSessionStatus = kSessionOpen;
  if (pProcessManager == nullptr) {
    HandlerProcess* handler = new HandlerProcess();
    pProcessManager = new CProcessManager(handler);
  }
  SetWindowTimer(hwnd, kTimerRefresh, kRefreshMs, nullptr);
  SetWindowTimer(hwnd, kTimerConsumption, kConsumptionMs, SuiviConsommation);
}
}  // namespace

int WinMain(void* hThisInstance, void*, char*, int) {
  const WindowClass wincl{kClassStyleDoubleClicks, WindowProcedure, hThisInstance, szClassName};
  if (!RegisterWindowClass(wincl)) return 0;

  gHWND = CreateHiddenWindow(WindowCreation{kExStyleWindowEdge, szClassName, "Windows App",
                                            kStyleMaximize, kUseDefaultPosition,
                                            kUseDefaultPosition, 544, 375, hThisInstance});
  HideWindow(gHWND);

  Message messages{};
  while (GetWindowMessage(&messages)) DispatchWindowMessage(messages);
  return static_cast<int>(messages.wParam);
}

LResult WindowProcedure(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam) {
  switch (message) {
    case kMsgCreate:
      HideWindow(hwnd);
      SetWindowTimer(hwnd, kTimerWatch, kWatchMs, CheckOpenedSession);
      StationStarted();
      return 0;
    case kMsgDestroy:
      PostQuit(0);
      return 0;
    case kMsgQueryEndSession:
      if (gSessionStatus == kSessionOpen) {
        KillWindowTimer(hwnd, kTimerConsumption);
        KillWindowTimer(hwnd, kTimerRefresh);
        EndCustomerSession();
        gCustomerID = -1;
        gFormuleID = -1;
        gSessionStatus = kSessionWaiting;
      }
      return DefaultWindowProc(hwnd, message, wParam, lParam);
    case kMsgQuit:
    case kMsgInitDialog:
    case kMsgCommand:
      return 0;
    case WM_USERCHANGED: {
      char* pUsername = reinterpret_cast<char*>(wParam);
      if (pUsername == nullptr) return 0;
      Admit(hwnd, pUsername);
      delete[] pUsername;
      return 0;
    }
    case kMsgTimer:
      // Only timer 1 reaches the procedure, and only once a manager exists; a stray timer message
      // (another program can post one to any window) must not refresh a manager that is not there.
      if (pProcessManager == nullptr) return 0;
      // Disarmed while refreshing and armed again afterwards, so refreshes never overlap and the
      // next one starts a full period after this one ends.
      KillWindowTimer(hwnd, kTimerRefresh);
      pProcessManager->RefreshProcess();
      SetWindowTimer(hwnd, kTimerRefresh, kRefreshMs, nullptr);
      return 0;
    default:
      return DefaultWindowProc(hwnd, message, wParam, lParam);
  }
}

void SuiviConsommation(WindowHandle, unsigned, std::uintptr_t, std::uint32_t) {
  if (pProcessManager != nullptr) pProcessManager->ScanProcess();
  StationTick();
}
