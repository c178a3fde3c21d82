// The virtual clock behind SleepMilliseconds and TickCountMilliseconds.
#include "fakes/FakeClock.h"

#include <map>
#include <mutex>

#include "fakes/FakeReset.h"
#include "platform/Clock.h"

namespace fake::clock {
namespace {
// Held only around reads and writes of the state below, never while a scheduled action runs.
std::recursive_mutex gMutex;
std::uint64_t gNow = 0;
// Scheduled actions keyed by due time; actions with equal times run in the order they were
// scheduled, because emplace places them after existing equal keys.
std::multimap<std::uint64_t, std::function<void()>> gActions;
std::vector<Sleep> gSleeps;
}  // namespace

std::uint64_t Now() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gNow;
}

// Each pass takes the earliest action due at or before `when`, moves the clock to its time, and
// runs it. Anything that action schedules at or before `when` is picked up on a later pass.
// Example: now 0, actions at 5 and 20, AdvanceTo(10) runs the first with Now() == 5, then stops
// with the clock at 10.
void AdvanceTo(std::uint64_t when) {
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard<std::recursive_mutex> lock(gMutex);
      auto first = gActions.begin();
      if (first == gActions.end() || first->first > when) {
        // The clock only moves forward; a `when` in the past leaves it unchanged.
        if (when > gNow) gNow = when;
        return;
      }
      if (first->first > gNow) gNow = first->first;
      action = std::move(first->second);
      gActions.erase(first);
    }
    // Runs without the lock, so the action may call At, Advance or SleepMilliseconds itself.
    action();
  }
}

void Advance(std::uint64_t ms) { AdvanceTo(Now() + ms); }

void At(std::uint64_t when, std::function<void()> action) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  gActions.emplace(when, std::move(action));
}

std::uint64_t NextActionAt() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gActions.empty() ? UINT64_MAX : gActions.begin()->first;
}

std::vector<Sleep> Sleeps() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gSleeps;
}

void Reset() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  gNow = 0;
  gActions.clear();
  gSleeps.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::clock

namespace platform {

void SleepMilliseconds(std::uint32_t ms) {
  {
    std::lock_guard<std::recursive_mutex> lock(fake::clock::gMutex);
    // The sleep is recorded at its start time before the clock advances, so actions that fall due
    // during the sleep already see it in Sleeps().
    fake::clock::gSleeps.push_back({fake::clock::gNow, ms});
  }
  fake::clock::Advance(ms);
}

// Keeps the low 32 bits, so the tick count wraps to 0 after 2^32 virtual milliseconds.
std::uint32_t TickCountMilliseconds() { return static_cast<std::uint32_t>(fake::clock::Now()); }

}  // namespace platform
