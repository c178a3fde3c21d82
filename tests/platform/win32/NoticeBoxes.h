// Notice boxes on the test's desktop: found by their title once shown, read and dismissed.
#pragma once
#include <string>

#include "platform/win32/WindowsApi.h"

// The visible message box titled `title`, waiting up to 10 s for it; null when none appears.
inline HWND WaitForNoticeBox(const char* title) {
  // The box is created hidden and shown once its dialog is set up.
  HWND box = nullptr;
  for (int i = 0; i < 1000 && (box == nullptr || !IsWindowVisible(box)); ++i) {
    box = FindWindowA("#32770", title);
    Sleep(10);
  }
  return box != nullptr && IsWindowVisible(box) ? box : nullptr;
}

inline std::string NoticeBoxText(HWND box) {
  char text[512] = "";
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the static text of a message box
  return text;
}

inline void DismissNoticeBox(HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); }
