// The hidden supervision window: its message loop and three timers drive the whole agent on the
// service thread (user watch, admission hand-over, process refresh, consumption scan).
#pragma once
#include <cstdint>

#include "platform/Window.h"

class CProcessManager;

// The agent's hand-over of a newly logged-on user: wParam is a heap copy of the name, made with
// new[] and released with delete[] by the window procedure; lParam is 0.
constexpr unsigned WM_USERCHANGED = platform::kMsgUserChanged;

extern char szClassName[11];
extern platform::WindowHandle gHWND;
extern CProcessManager* pProcessManager;

int WinMain(void* hThisInstance, void* hPrevInstance, char* lpszArgument, int nFunsterStil);
platform::LResult WindowProcedure(platform::WindowHandle hwnd, unsigned message,
                                  platform::WParam wParam, platform::LParam lParam);
void SuiviConsommation(platform::WindowHandle hwnd, unsigned uMsg, std::uintptr_t idEvent,
                       std::uint32_t dwTime);
