// The lock-down hooks on the platform: the decisions themselves are in LockDownRules.
#include "enforce/LockDown.h"

#include "enforce/LockDownRules.h"
#include "platform/MessageBox.h"
#include "platform/TopLevelWindows.h"

using namespace platform;

HookHandle hookClavier = nullptr;
HookHandle hookSouris = nullptr;
KeyboardEvent kbStruct{};

void InstallHook() {
  hookClavier = InstallKeyboardHook(LowLevelKeyboardProc);
  // The mouse hook is tried even when the keyboard one failed.
  hookSouris = InstallMouseHook(doubleclic);
  if (hookClavier == nullptr || hookSouris == nullptr) {
    ShowServiceMessageBox("Failed to install Hook", "VaroVoza Zizuzev", MessageBoxIcon::None);
  }
}

void UnInstallHook() {
  RemoveHook(hookClavier);
  RemoveHook(hookSouris);
}

HookResult LowLevelKeyboardProc(int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
  if (nCode == kHookAction && lParam != 0) {
    kbStruct = *reinterpret_cast<const KeyboardEvent*>(lParam);
    const unsigned message = static_cast<unsigned>(wParam);
    ControlKeyState control{0, 0};
    // The key state is asked only when Escape makes it matter.
    if (kbStruct.vkCode == kVkEscape) {
      if (message == kMsgKeyDown) control.asyncControl = AsyncKeyState(kVkControl);
      control.queuedControl = KeyState(kVkControl);
    }
    if (KeyboardVerdict(nCode, message, kbStruct.vkCode, kbStruct.flags, control) ==
        HookVerdict::Swallow)
      return 1;
  }
  return CallNextHook(hookClavier, nCode, wParam, lParam);
}

HookResult doubleclic(int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
  if (MouseVerdict(nCode, static_cast<unsigned>(wParam)) == HookVerdict::Swallow) return 1;
  return CallNextHook(hookSouris, nCode, wParam, lParam);
}

bool EnumWindowsProc(WindowHandle hwnd, LParam) {
  if (IsWindowShown(hwnd)) MinimizeWindow(hwnd);
  return true;
}
