// The hidden supervision window's side of the operating system: a window class, a hidden window,
// the message queue of the thread that created it (posted messages, quit) and window timers.
#pragma once
#include <cstdint>

namespace platform {

struct Window;  // opaque: each implementation defines its own
using WindowHandle = Window*;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using WindowProc = LResult (*)(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam);
using TimerProc = void (*)(WindowHandle hwnd, unsigned message, std::uintptr_t idEvent,
                           std::uint32_t dwTime);

// Message numbers the agent gives a meaning to; the values are the Windows ones.
constexpr unsigned kMsgCreate = 0x0001;
constexpr unsigned kMsgDestroy = 0x0002;
constexpr unsigned kMsgQueryEndSession = 0x0011;
constexpr unsigned kMsgQuit = 0x0012;
constexpr unsigned kMsgUserChanged = 0x0054;
constexpr unsigned kMsgInitDialog = 0x0110;
constexpr unsigned kMsgCommand = 0x0111;
constexpr unsigned kMsgTimer = 0x0113;

// Window class and window styles the agent asks for (Windows values; other platforms ignore them).
constexpr unsigned kClassStyleDoubleClicks = 0x0008;
constexpr unsigned kExStyleWindowEdge = 0x0100;
constexpr unsigned kStyleMaximize = 0x01000000;
constexpr int kUseDefaultPosition = static_cast<int>(0x80000000u);

struct WindowClass {
  unsigned style;
  WindowProc procedure;
  void* instance;
  const char*
      className;  // the platform picks the default application icon, arrow cursor, background
};

struct WindowCreation {
  unsigned exStyle;
  const char* className;
  const char* title;
  unsigned style;
  int x, y, width, height;
  void* instance;
};

struct Message {
  WindowHandle window;
  unsigned message;
  WParam wParam;
  LParam lParam;
  std::uint32_t time;  // tick count (TickCountMilliseconds) when the message was taken
};

// False when the class cannot be registered (for example: registered already).
bool RegisterWindowClass(const WindowClass& windowClass);

// Creates a top-level window of a registered class, owned by the calling thread. The window
// procedure receives kMsgCreate before this returns; a procedure answering -1 to it refuses the
// window. Null on failure.
WindowHandle CreateHiddenWindow(const WindowCreation& creation);

void HideWindow(WindowHandle hwnd);

// Waits for the next message of the calling thread. Order: posted messages first (in the order
// they were posted), then a quit request, then timer ticks. A timer holds at most one pending
// tick: ticks that fall due while the thread is busy or asleep are coalesced into one.
// Answers false for the quit request, with its exit code in msg->wParam.
bool GetWindowMessage(Message* msg);

// Translates and dispatches: kMsgTimer with a timer procedure (lParam) calls that procedure,
// everything else goes to the window procedure of msg.window.
LResult DispatchWindowMessage(const Message& msg);

// Any thread may post to a window; the message is taken by the window's thread.
bool PostWindowMessage(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam);

// Asks the calling thread's message loop to end with exitCode.
void PostQuit(int exitCode);

// What the platform does with a message the agent leaves alone (kMsgQueryEndSession: 1, "yes").
LResult DefaultWindowProc(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam);

// Starts timer `id` of the window, due every periodMs from now. With a procedure its ticks call
// the procedure; without one they reach the window procedure as kMsgTimer (wParam = id).
// Setting an id that already runs replaces that timer (and drops its pending tick).
bool SetWindowTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc);

// Stops the timer and drops its pending tick. False when no such timer runs.
bool KillWindowTimer(WindowHandle hwnd, std::uintptr_t id);

}  // namespace platform
