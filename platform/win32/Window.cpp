// Windows' own windows, message queue and timers behind the window boundary. The agent's window
// and timer procedures have the boundary's signatures, so each class and each timer is served by
// one procedure of the Windows calling convention that looks the agent's procedure up.
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/Window.h"
#include "platform/win32/AgentWindows.h"
#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {

HWND ToHwnd(WindowHandle hwnd) { return reinterpret_cast<HWND>(hwnd); }
WindowHandle ToHandle(HWND hwnd) { return reinterpret_cast<WindowHandle>(hwnd); }

// Never destroyed: notice threads and the service thread may use it while the process ends.
struct Procedures {
  std::mutex mutex;
  std::map<ATOM, WindowProc> classes;                           // by class atom
  std::map<std::pair<HWND, std::uintptr_t>, TimerProc> timers;  // by window and timer id
  std::set<HWND> windows;                                       // created and not destroyed
};
Procedures& TheProcedures() {
  static Procedures* procedures = new Procedures;
  return *procedures;
}

LRESULT CALLBACK ClassProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc proc = nullptr;
  {
    Procedures& p = TheProcedures();
    const ATOM atom = static_cast<ATOM>(GetClassWord(hwnd, GCW_ATOM));
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.classes.find(atom);
    if (it != p.classes.end()) proc = it->second;
    if (message == WM_NCDESTROY) p.windows.erase(hwnd);
  }
  if (proc == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  return proc(ToHandle(hwnd), message, wParam, lParam);
}

VOID CALLBACK TimerProcedure(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
  TimerProc proc = nullptr;
  {
    Procedures& p = TheProcedures();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.timers.find({hwnd, id});
    if (it != p.timers.end()) proc = it->second;
  }
  if (proc != nullptr) proc(ToHandle(hwnd), message, id, time);
}

}  // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.className == nullptr || windowClass.procedure == nullptr) return false;
  WNDCLASSEXA wincl;
  ZeroMemory(&wincl, sizeof wincl);
  wincl.cbSize = sizeof wincl;
  wincl.style = windowClass.style;
  wincl.lpfnWndProc = ClassProcedure;
  wincl.cbClsExtra = 0;
  wincl.cbWndExtra = 0;
  wincl.hInstance = static_cast<HINSTANCE>(windowClass.instance);
  wincl.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wincl.hIconSm = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wincl.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wincl.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BACKGROUND));
  wincl.lpszMenuName = nullptr;
  wincl.lpszClassName = windowClass.className;

  Procedures& p = TheProcedures();
  // Held across the registration so that no window of the class can be created before its
  // procedure is known.
  std::lock_guard<std::mutex> lock(p.mutex);
  const ATOM atom = RegisterClassExA(&wincl);
  if (atom == 0) return false;
  p.classes[atom] = windowClass.procedure;
  return true;
}

WindowHandle CreateHiddenWindow(const WindowCreation& creation) {
  const HWND hwnd =
      CreateWindowExA(creation.exStyle, creation.className, creation.title, creation.style,
                      creation.x, creation.y, creation.width, creation.height, HWND_DESKTOP,
                      nullptr, static_cast<HINSTANCE>(creation.instance), nullptr);
  if (hwnd != nullptr) {
    Procedures& p = TheProcedures();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.windows.insert(hwnd);
  }
  return ToHandle(hwnd);
}

void HideWindow(WindowHandle hwnd) {
  if (hwnd != nullptr) ShowWindow(ToHwnd(hwnd), SW_HIDE);
}

bool GetWindowMessage(Message* msg) {
  MSG m;
  // -1 (an error) ends the loop like a quit request instead of spinning on it.
  const BOOL got = GetMessageA(&m, nullptr, 0, 0);
  if (msg != nullptr) {
    msg->window = ToHandle(m.hwnd);
    msg->message = got == -1 ? kMsgQuit : m.message;
    msg->wParam = got == -1 ? 0 : m.wParam;
    msg->lParam = got == -1 ? 0 : m.lParam;
    msg->time = m.time;
  }
  return got != 0 && got != -1;
}

LResult DispatchWindowMessage(const Message& msg) {
  MSG m;
  ZeroMemory(&m, sizeof m);
  m.hwnd = ToHwnd(msg.window);
  m.message = msg.message;
  m.wParam = msg.wParam;
  m.lParam = msg.lParam;
  m.time = msg.time;
  TranslateMessage(&m);
  // A timer message carrying a timer procedure is run by DispatchMessageA itself.
  return DispatchMessageA(&m);
}

bool PostWindowMessage(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam) {
  // Windows would take a null window as the calling thread's queue, where no window procedure
  // ever sees the message (nor releases what it carries).
  if (hwnd == nullptr) return false;
  return PostMessageA(ToHwnd(hwnd), message, wParam, lParam) != FALSE;
}

void PostQuit(int exitCode) { PostQuitMessage(exitCode); }

LResult DefaultWindowProc(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam) {
  return DefWindowProcA(ToHwnd(hwnd), message, wParam, lParam);
}

bool SetWindowTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc) {
  if (hwnd == nullptr) return false;
  Procedures& p = TheProcedures();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (proc != nullptr)
      p.timers[{ToHwnd(hwnd), id}] = proc;
    else
      p.timers.erase({ToHwnd(hwnd), id});
  }
  return SetTimer(ToHwnd(hwnd), id, periodMs, proc != nullptr ? TimerProcedure : nullptr) != 0;
}

bool KillWindowTimer(WindowHandle hwnd, std::uintptr_t id) {
  if (hwnd == nullptr) return false;
  Procedures& p = TheProcedures();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.timers.erase({ToHwnd(hwnd), id});
  }
  return KillTimer(ToHwnd(hwnd), id) != FALSE;
}

namespace win32 {

void PostToAgentWindows(UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<HWND> windows;
  {
    Procedures& p = TheProcedures();
    std::lock_guard<std::mutex> lock(p.mutex);
    windows.assign(p.windows.begin(), p.windows.end());
  }
  for (HWND hwnd : windows) PostMessageA(hwnd, message, wParam, lParam);
}

}  // namespace win32

}  // namespace platform
