// One thread's message queue as the window boundary defines it (posted messages, quit request,
// coalescing window timers), without waiting or locking: the real and the fake platforms wrap it.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/Window.h"

namespace platform::common {

class MessageQueue {
public:
  struct Timer {
    WindowHandle window;
    std::uintptr_t id;
    std::uint32_t periodMs;
    TimerProc proc;
    std::uint64_t nextDue;  // next tick on the timer's grid
    bool pending;           // one tick waiting to be taken
    std::uint64_t serial;   // order of setting, to break ties between equally old ticks
    std::uint64_t pendingSince;
  };

  enum class Take { Message, Quit, Nothing };

  void Post(const Message& msg);
  void PostQuit(int exitCode);
  // Replaces a timer of the same window and id.
  void SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc,
                std::uint64_t now);
  bool KillTimer(WindowHandle window, std::uintptr_t id);

  // Takes what is due at `now`: the oldest posted message, else the quit request, else the
  // oldest pending timer tick (as kMsgTimer, wParam = id, lParam = the procedure or 0).
  Take Next(std::uint64_t now, Message* out);
  // Only the oldest posted message, if any (for a loop that no longer takes ticks).
  bool TakePosted(std::uint64_t now, Message* out);
  // When the next timer falls due; empty when no timer runs.
  std::optional<std::uint64_t> NextTimerDue() const;
  // Posted messages not taken yet (the owner of such a queue may have to release their payloads).
  std::deque<Message> DrainPosted();

  const std::vector<Timer>& Timers() const { return timers_; }
  bool Empty() const { return posted_.empty() && !quit_; }

private:
  void MarkDue(std::uint64_t now);

  std::deque<Message> posted_;
  std::vector<Timer> timers_;
  bool quit_ = false;
  int quitCode_ = 0;
  std::uint64_t serial_ = 0;
};

}  // namespace platform::common
