// Polls until a condition holds or a deadline passes, for tests that watch real processes, threads
// and files change. The default deadline is generous: the machine may be loaded.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

// True as soon as `done` holds; false when it still does not at the deadline. `done` is asked at
// least once, so a zero timeout is a plain check.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20),
                    std::chrono::milliseconds every = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}
