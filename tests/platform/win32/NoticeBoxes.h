// Notice boxes on the test's desktop: found by their title once shown, read and dismissed; a
// notice shown on a thread of its own, as the agent's notice threads show theirs.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/MessageBox.h"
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

// ShowServiceMessageBox on a thread of its own, and the box it shows (null when none appeared).
class NoticeOnScreen {
public:
  NoticeOnScreen(const char* text, const char* title)
      : returned_(std::make_shared<std::atomic<bool>>(false)),
        thread_([returned = returned_, text, title] {
          platform::ShowServiceMessageBox(text, title, platform::MessageBoxIcon::Information);
          *returned = true;
        }),
        box_(WaitForNoticeBox(title)) {}
  // A box that went to a desktop the test cannot see keeps its thread blocked: it is left behind.
  ~NoticeOnScreen() {
    if (thread_.joinable()) thread_.detach();
  }
  NoticeOnScreen(const NoticeOnScreen&) = delete;
  NoticeOnScreen& operator=(const NoticeOnScreen&) = delete;

  HWND box() const { return box_; }
  // Whether ShowServiceMessageBox has returned.
  bool returned() const { return *returned_; }
  // Dismisses the box and waits for the thread; whether ShowServiceMessageBox returned.
  bool Dismiss() {
    DismissNoticeBox(box_);
    thread_.join();
    return *returned_;
  }

private:
  std::shared_ptr<std::atomic<bool>> returned_;
  std::thread thread_;
  HWND box_;
};
