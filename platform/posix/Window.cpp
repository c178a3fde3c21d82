// Windows on Linux: one message queue per thread that waits on a condition variable until a
// message is posted or the next timer falls due.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "platform/common/MessageQueue.h"
#include "platform/posix/Watchdog.h"
#include "platform/posix/WindowRegistry.h"

namespace platform {

namespace {
struct Queue {
  std::mutex mutex;
  std::condition_variable wake;
  common::MessageQueue queue;
};

std::uint64_t Now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::chrono::steady_clock::time_point At(std::uint64_t ms) {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}
}  // namespace

struct Window {
  WindowProc proc;
  std::shared_ptr<Queue> queue;
  bool hidden = false;
};

namespace {
// Never destroyed: the service thread may still use it while the process ends.
struct Registry {
  std::mutex mutex;
  std::map<std::string, WindowClass> classes;
  std::vector<Window*> windows;  // windows live as long as the process
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

thread_local std::shared_ptr<Queue> tQueue;
const std::shared_ptr<Queue>& ThisThreadQueue() {
  if (!tQueue) tQueue = std::make_shared<Queue>();
  return tQueue;
}

Window* Find(WindowHandle hwnd) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Window* w : r.windows)
    if (w == hwnd) return w;
  return nullptr;
}
}  // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.className == nullptr || windowClass.procedure == nullptr) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.classes.emplace(windowClass.className, windowClass).second;
}

WindowHandle CreateHiddenWindow(const WindowCreation& creation) {
  if (creation.className == nullptr) return nullptr;
  Registry& r = TheRegistry();
  auto* w = new Window;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto cls = r.classes.find(creation.className);
    if (cls == r.classes.end()) {
      delete w;
      return nullptr;
    }
    w->proc = cls->second.procedure;
    w->queue = ThisThreadQueue();
    r.windows.push_back(w);
  }
  if (w->proc(w, kMsgCreate, 0, 0) == -1) {
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      r.windows.pop_back();
    }
    // Timers the refused window may have set die with it.
    std::lock_guard<std::mutex> lock(w->queue->mutex);
    for (const auto& t : std::vector<common::MessageQueue::Timer>(w->queue->queue.Timers()))
      if (t.window == w) w->queue->queue.KillTimer(w, t.id);
    delete w;
    return nullptr;
  }
  return w;
}

void HideWindow(WindowHandle hwnd) {
  if (Window* w = Find(hwnd)) w->hidden = true;
}

bool GetWindowMessage(Message* msg) {
  Queue& q = *ThisThreadQueue();
  std::unique_lock<std::mutex> lock(q.mutex);
  for (;;) {
    switch (q.queue.Next(Now(), msg)) {
      case common::MessageQueue::Take::Message:
        return true;
      case common::MessageQueue::Take::Quit:
        return false;
      case common::MessageQueue::Take::Nothing:
        break;
    }
    // Only a loop that comes back here for work keeps the service's watchdog quiet.
    auto due = q.queue.NextTimerDue();
    if (const auto ping = posix::KeepWatchdogAlive(Now()))
      if (!due || *ping < *due) due = ping;
    if (due)
      q.wake.wait_until(lock, At(*due));
    else
      q.wake.wait(lock);
  }
}

LResult DispatchWindowMessage(const Message& msg) {
  if (msg.message == kMsgTimer && msg.lParam != 0) {
    reinterpret_cast<TimerProc>(msg.lParam)(msg.window, msg.message, msg.wParam, msg.time);
    return 0;
  }
  Window* w = Find(msg.window);
  return w ? w->proc(w, msg.message, msg.wParam, msg.lParam) : 0;
}

bool PostWindowMessage(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(w->queue->mutex);
    w->queue->queue.Post(Message{w, message, wParam, lParam, 0});
  }
  w->queue->wake.notify_all();
  return true;
}

void PostQuit(int exitCode) {
  Queue& q = *ThisThreadQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.queue.PostQuit(exitCode);
}

LResult DefaultWindowProc(WindowHandle, unsigned message, WParam, LParam) {
  return message == kMsgQueryEndSession ? 1 : 0;
}

bool SetWindowTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t periodMs, TimerProc proc) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(w->queue->mutex);
    w->queue->queue.SetTimer(w, id, periodMs, proc, Now());
  }
  w->queue->wake.notify_all();
  return true;
}

bool KillWindowTimer(WindowHandle hwnd, std::uintptr_t id) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  std::lock_guard<std::mutex> lock(w->queue->mutex);
  return w->queue->queue.KillTimer(w, id);
}

namespace posix {
void PostToAllWindows(unsigned message) {
  std::vector<Window*> windows;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    windows = r.windows;
  }
  for (Window* w : windows) PostWindowMessage(w, message, 0, 0);
}
}  // namespace posix

}  // namespace platform
