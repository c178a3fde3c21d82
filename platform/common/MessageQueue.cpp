// Posted messages before the quit request before timer ticks; one pending tick per timer.
#include "platform/common/MessageQueue.h"

#include <algorithm>

namespace platform::common {

void MessageQueue::Post(const Message& msg) { posted_.push_back(msg); }

void MessageQueue::PostQuit(int exitCode) {
  quit_ = true;
  quitCode_ = exitCode;
}

void MessageQueue::SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs,
                            TimerProc proc, std::uint64_t now) {
  // Killing any earlier timer with this window and id first makes a new setting replace it and
  // drop its pending tick. It also keeps each (window, id) pair in timers_ only once, which
  // KillTimer relies on because it erases only the first match.
  KillTimer(window, id);
  // A zero period would make a timer that is always due; the platform's minimum is used instead.
  const std::uint32_t period = periodMs == 0 ? 1 : periodMs;
  // The first tick falls due one period after now, and serial_ records the order of setting.
  // pendingSince stays 0 until MarkDue marks a tick pending.
  timers_.push_back(Timer{window, id, period, proc, now + period, false, serial_++, 0});
}

bool MessageQueue::KillTimer(WindowHandle window, std::uintptr_t id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

void MessageQueue::MarkDue(std::uint64_t now) {
  for (Timer& t : timers_) {
    if (t.nextDue > now) continue;
    if (!t.pending) {
      t.pending = true;
      // The tick is stamped with the grid time at which it fell due, not with now, so Next ranks
      // ticks by when they fell due.
      t.pendingSince = t.nextDue;
    }
    // Ticks missed meanwhile are coalesced; the timer keeps its grid.
    const std::uint64_t missed = (now - t.nextDue) / t.periodMs + 1;
    t.nextDue += missed * t.periodMs;
  }
}

MessageQueue::Take MessageQueue::Next(std::uint64_t now, Message* out) {
  if (TakePosted(now, out)) return Take::Message;
  // The quit request is taken once; a second Next returns it again only after another PostQuit,
  // and repeated PostQuit calls keep only the last code.
  if (quit_) {
    quit_ = false;
    *out = Message{nullptr, kMsgQuit, static_cast<WParam>(quitCode_), 0,
                   static_cast<std::uint32_t>(now)};
    return Take::Quit;
  }
  // Timer state is only brought up to date when no posted message or quit is waiting.
  MarkDue(now);
  Timer* oldest = nullptr;
  for (Timer& t : timers_) {
    if (!t.pending) continue;
    // Two timers pending since the same time, say 100, go out in the order they were set.
    if (oldest == nullptr || t.pendingSince < oldest->pendingSince ||
        (t.pendingSince == oldest->pendingSince && t.serial < oldest->serial)) {
      oldest = &t;
    }
  }
  if (oldest == nullptr) return Take::Nothing;
  oldest->pending = false;
  *out = Message{oldest->window, kMsgTimer, static_cast<WParam>(oldest->id),
                 reinterpret_cast<LParam>(oldest->proc), static_cast<std::uint32_t>(now)};
  return Take::Message;
}

bool MessageQueue::TakePosted(std::uint64_t now, Message* out) {
  if (posted_.empty()) return false;
  *out = posted_.front();
  posted_.pop_front();
  // The time is stamped when the message is taken, overwriting whatever the poster put there.
  out->time = static_cast<std::uint32_t>(now);
  return true;
}

std::optional<std::uint64_t> MessageQueue::NextTimerDue() const {
  std::optional<std::uint64_t> due;
  for (const Timer& t : timers_) {
    // A pending tick counts as due at its pendingSince, which is never later than the last now, so
    // a waiter sees it as already due.
    const std::uint64_t at = t.pending ? t.pendingSince : t.nextDue;
    if (!due || at < *due) due = at;
  }
  return due;
}

std::deque<Message> MessageQueue::DrainPosted() {
  std::deque<Message> out;
  // The swap leaves posted_ empty, while the quit request and the timers stay as they were.
  out.swap(posted_);
  return out;
}

}  // namespace platform::common
