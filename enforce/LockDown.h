// Locking the workstation's shell against the customer: keyboard and mouse hooks that swallow the
// combinations used to switch or close applications, and minimising every visible window.
#pragma once

#include "platform/InputHooks.h"
#include "platform/Window.h"

extern platform::HookHandle hookClavier;
extern platform::HookHandle hookSouris;
// The keyboard hook's copy of the event it is deciding.
extern platform::KeyboardEvent kbStruct;

// Installs both hooks; when either fails, a modal "Failed to install Hook" box on this thread
// (the hook that was obtained stays installed).
void InstallHook();
// Removes both hooks; the handles keep their old values.
void UnInstallHook();

platform::HookResult LowLevelKeyboardProc(int nCode, std::uintptr_t wParam, std::intptr_t lParam);
platform::HookResult doubleclic(int nCode, std::uintptr_t wParam, std::intptr_t lParam);

// Window-enumeration callback: minimises hwnd when it is visible; always goes on.
bool EnumWindowsProc(platform::WindowHandle hwnd, platform::LParam lParam);
