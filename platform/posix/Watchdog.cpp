// The watchdog's period and its pings. The loop's thread alone pings; the service's dispatcher
// thread sets it up before the loop starts and may stop it.
#include "platform/posix/Watchdog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/posix/NotifySocket.h"

namespace platform::posix {

namespace {

constexpr std::uint64_t kFastestPingMs = 1000;

struct Watchdog {
  std::mutex mutex;
  std::string notifyPath;
  std::uint64_t intervalMs = 0;  // 0: no watchdog
  std::optional<std::uint64_t> nextPingMs;
};
// Never destroyed: the loop's thread may still ping while the process ends.
Watchdog& TheWatchdog() {
  static Watchdog* watchdog = new Watchdog;
  return *watchdog;
}

std::optional<unsigned long long> Number(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> WatchdogPingInterval(const char* usec, const char* pid, pid_t self) {
  const auto period = Number(usec);
  if (!period || *period == 0) return std::nullopt;
  if (pid != nullptr && *pid != '\0') {
    const auto owner = Number(pid);
    if (!owner || *owner != static_cast<unsigned long long>(self)) return std::nullopt;
  }
  const std::uint64_t half = *period / 2000;
  return half < kFastestPingMs ? kFastestPingMs : half;
}

void StartWatchdog(const std::string& notifyPath) {
  const auto interval =
      WatchdogPingInterval(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"), getpid());
  unsetenv("WATCHDOG_USEC");
  unsetenv("WATCHDOG_PID");
  Watchdog& w = TheWatchdog();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.notifyPath = notifyPath;
  w.intervalMs = interval.value_or(0);
  w.nextPingMs.reset();
}

void StopWatchdog() {
  Watchdog& w = TheWatchdog();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.intervalMs = 0;
}

std::optional<std::uint64_t> KeepWatchdogAlive(std::uint64_t nowMs) {
  Watchdog& w = TheWatchdog();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.intervalMs == 0) return std::nullopt;
  if (!w.nextPingMs || nowMs >= *w.nextPingMs) {
    SendNotify(w.notifyPath, "WATCHDOG=1");
    w.nextPingMs = nowMs + w.intervalMs;
  }
  return w.nextPingMs;
}

}  // namespace platform::posix
