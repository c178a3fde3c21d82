// The window boundary (platform/Window.h) on the virtual clock: one message queue for the test's
// thread, timers ticking in virtual time, and a record of what was posted and dispatched.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace fake::window {

// GetWindowMessage answers "quit" (exit code 0) once nothing is left to deliver before `deadline`:
// with no posted message, it moves the clock to the next timer tick or scheduled action up to the
// deadline; once the clock is past the deadline (a pause ran over it) only posted messages are
// still delivered. Without a deadline (the default, UINT64_MAX) it answers "quit" when no timer
// runs.
void RunUntil(std::uint64_t deadline);

void FailRegisterClass(bool fail);
void FailCreateWindow(bool fail);

struct TimerInfo {
  platform::WindowHandle window;
  std::uintptr_t id;
  std::uint32_t periodMs;
  platform::TimerProc proc;
};
std::vector<TimerInfo> Timers();
// Null when the window has no such timer.
const TimerInfo* FindTimer(const std::vector<TimerInfo>& timers, std::uintptr_t id);

struct Posted {
  std::uint64_t at;
  platform::WindowHandle window;
  unsigned message;
  platform::WParam wParam;
  platform::LParam lParam;
};
std::vector<Posted> PostedMessages();

struct Dispatched {
  std::uint64_t at;
  unsigned message;
  platform::WParam wParam;
  bool toTimerProc;  // a timer procedure ran rather than the window procedure
};
std::vector<Dispatched> DispatchedMessages();

std::vector<platform::WindowHandle> Windows();
std::string ClassOf(platform::WindowHandle window);
bool IsHidden(platform::WindowHandle window);
int QuitRequests();

void Reset();

}  // namespace fake::window
