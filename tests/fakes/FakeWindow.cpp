// Fake window boundary: a single-threaded message loop whose waiting is a jump of the virtual
// clock.
#include "fakes/FakeWindow.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "fakes/FakeClock.h"
#include "fakes/FakeReset.h"
#include "platform/common/MessageQueue.h"

namespace platform {
// What a WindowHandle points at; the procedure is copied from the registered class when the window
// is created.
struct Window {
  WindowProc proc;
  std::string className;
  bool hidden = false;
};
}  // namespace platform

namespace fake::window {
namespace {
std::recursive_mutex gMutex;
std::map<std::string, platform::WindowClass> gClasses;
// Owns every window; a handle is the raw pointer of one and stays valid until Reset or a refused
// creation erases it.
std::vector<std::unique_ptr<platform::Window>> gWindows;
platform::common::MessageQueue gQueue;
std::vector<Posted> gPosted;
std::vector<Dispatched> gDispatched;
// UINT64_MAX means no deadline, which GetWindowMessage treats as its own case.
std::uint64_t gDeadline = UINT64_MAX;
bool gFailRegister = false;
bool gFailCreate = false;
int gQuitRequests = 0;

// Every call that posts, dispatches, hides or sets a timer checks the handle here first, so an
// unknown or erased handle fails or does nothing.
bool Known(platform::WindowHandle w) {
  return std::any_of(gWindows.begin(), gWindows.end(), [&](const auto& p) { return p.get() == w; });
}
}  // namespace

void RunUntil(std::uint64_t deadline) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  gDeadline = deadline;
}
void FailRegisterClass(bool fail) { gFailRegister = fail; }
void FailCreateWindow(bool fail) { gFailCreate = fail; }

std::vector<TimerInfo> Timers() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  std::vector<TimerInfo> out;
  for (const auto& t : gQueue.Timers()) out.push_back({t.window, t.id, t.periodMs, t.proc});
  return out;
}

// The pointer goes into the given vector, so that vector must outlive its use.
const TimerInfo* FindTimer(const std::vector<TimerInfo>& timers, std::uintptr_t id) {
  for (const auto& t : timers)
    if (t.id == id) return &t;
  return nullptr;
}

std::vector<Posted> PostedMessages() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gPosted;
}

std::vector<Dispatched> DispatchedMessages() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gDispatched;
}

std::vector<platform::WindowHandle> Windows() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  std::vector<platform::WindowHandle> out;
  for (const auto& w : gWindows) out.push_back(w.get());
  return out;
}

// No Known check: both getters need a live handle from Windows().
std::string ClassOf(platform::WindowHandle window) { return window->className; }
bool IsHidden(platform::WindowHandle window) { return window->hidden; }
int QuitRequests() { return gQuitRequests; }

void Reset() {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // The user name a hand-over carries is owned by whoever takes the message; a test that ends
  // with one still queued leaves it to us.
  for (const auto& m : gQueue.DrainPosted())
    if (m.message == platform::kMsgUserChanged) delete[] reinterpret_cast<char*>(m.wParam);
  // A fresh queue also drops every timer and any pending quit request.
  gQueue = platform::common::MessageQueue();
  gClasses.clear();
  gWindows.clear();
  gPosted.clear();
  gDispatched.clear();
  gDeadline = UINT64_MAX;
  gFailRegister = gFailCreate = false;
  gQuitRequests = 0;
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::window

namespace platform {
using namespace fake::window;

bool RegisterWindowClass(const WindowClass& windowClass) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (gFailRegister || windowClass.className == nullptr || windowClass.procedure == nullptr)
    return false;
  return gClasses.emplace(windowClass.className, windowClass).second;
}

// The class procedure gets kMsgCreate after the lock is released, so it may set timers or post;
// answering -1 refuses the window.
WindowHandle CreateHiddenWindow(const WindowCreation& creation) {
  WindowHandle w = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    if (gFailCreate || creation.className == nullptr) return nullptr;
    auto cls = gClasses.find(creation.className);
    if (cls == gClasses.end()) return nullptr;
    gWindows.push_back(std::make_unique<Window>());
    w = gWindows.back().get();
    w->proc = cls->second.procedure;
    w->className = creation.className;
  }
  if (w->proc(w, kMsgCreate, 0, 0) == -1) {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // Timers the refused window may have set die with it.
    for (const auto& t : std::vector<common::MessageQueue::Timer>(gQueue.Timers()))
      if (t.window == w) gQueue.KillTimer(w, t.id);
    // The record is destroyed here, so the handle kMsgCreate saw is no longer known and later
    // posts to it fail.
    gWindows.erase(std::find_if(gWindows.begin(), gWindows.end(),
                                [&](const auto& p) { return p.get() == w; }));
    return nullptr;
  }
  return w;
}

void HideWindow(WindowHandle hwnd) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (Known(hwnd)) hwnd->hidden = true;
}

// Loops, jumping the virtual clock, until the queue yields a message or a quit, or nothing is left
// before the deadline; false means quit.
bool GetWindowMessage(Message* msg) {
  for (;;) {
    std::uint64_t wakeAt = UINT64_MAX;
    {
      std::lock_guard<std::recursive_mutex> lock(gMutex);
      const std::uint64_t now = fake::clock::Now();
      // Strictly greater: at exactly the deadline the queue is still consulted normally.
      if (now > gDeadline) {
        // Past the deadline (a pause ran over it): what was posted is still delivered, then the
        // loop ends.
        if (gQueue.TakePosted(now, msg)) return true;
        *msg = Message{nullptr, kMsgQuit, 0, 0, static_cast<std::uint32_t>(now)};
        return false;
      }
      switch (gQueue.Next(now, msg)) {
        case common::MessageQueue::Take::Message:
          return true;
        case common::MessageQueue::Take::Quit:
          return false;
        case common::MessageQueue::Take::Nothing:
          break;
      }
      // Example: timer due at 1500, next scheduled action at 1200, deadline 2000: wakeAt is 1200,
      // the clock moves there and the loop retries; had both been past 2000, the clock would stop
      // at 2000 and quit be answered.
      if (auto due = gQueue.NextTimerDue()) wakeAt = *due;
      wakeAt = std::min(wakeAt, fake::clock::NextActionAt());
      // Without timer, deadline or scheduled action nothing could ever arrive, so the loop quits
      // at the current time instead of jumping.
      const bool noTimerNoDeadline = !gQueue.NextTimerDue() && gDeadline == UINT64_MAX &&
                                     fake::clock::NextActionAt() == UINT64_MAX;
      if (noTimerNoDeadline || wakeAt > gDeadline) {
        // Nothing more before the deadline: the loop ends as on a quit request with code 0.
        if (gDeadline != UINT64_MAX && gDeadline > now)
          wakeAt = gDeadline;
        else
          wakeAt = now;
        fake::clock::AdvanceTo(wakeAt);
        *msg = Message{nullptr, kMsgQuit, 0, 0, static_cast<std::uint32_t>(wakeAt)};
        return false;
      }
    }
    // Moved after the lock is released, then the queue is asked again, since actions run by the
    // jump may post messages.
    fake::clock::AdvanceTo(wakeAt);  // scheduled actions may post or change the process table
  }
}

// A timer message with a nonzero lParam carries a timer procedure to call instead of the window
// procedure. Every dispatch is recorded first, even to an unknown window, which then answers 0.
LResult DispatchWindowMessage(const Message& msg) {
  const bool toTimerProc = msg.message == kMsgTimer && msg.lParam != 0;
  WindowProc proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    gDispatched.push_back({fake::clock::Now(), msg.message, msg.wParam, toTimerProc});
    if (!toTimerProc) {
      if (!Known(msg.window)) return 0;
      proc = msg.window->proc;
    }
  }
  // Both procedures run after the lock is released, so they can post, set timers or create
  // windows.
  if (toTimerProc) {
    reinterpret_cast<TimerProc>(msg.lParam)(msg.window, msg.message, msg.wParam, msg.time);
    return 0;
  }
  return proc(msg.window, msg.message, msg.wParam, msg.lParam);
}

// Recorded with the current virtual time; the queued copy carries time 0.
bool PostWindowMessage(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!Known(hwnd)) return false;
  gPosted.push_back({fake::clock::Now(), hwnd, message, wParam, lParam});
  gQueue.Post(Message{hwnd, message, wParam, lParam, 0});
  return true;
}

// Counted even when the loop never reaches the quit.
void PostQuit(int exitCode) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ++gQuitRequests;
  gQueue.PostQuit(exitCode);
}

// Answers 1 only to kMsgQueryEndSession and 0 to every other message.
LResult DefaultWindowProc(WindowHandle, unsigned message, WParam, LParam) {
  return message == kMsgQueryEndSession ? 1 : 0;
}

// An unknown window gets no timer; the queue receives the current virtual time along with the
// period.
bool SetWindowTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (!Known(hwnd)) return false;
  gQueue.SetTimer(hwnd, id, periodMs, proc, fake::clock::Now());
  return true;
}

// No Known check: the queue alone decides whether the timer existed.
bool KillWindowTimer(WindowHandle hwnd, std::uintptr_t id) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  return gQueue.KillTimer(hwnd, id);
}

}  // namespace platform
