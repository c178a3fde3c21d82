// Polls (generously: the machine may be loaded) until a condition holds, for tests that watch
// real processes change.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

inline bool WaitFor(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (done()) return true;
  return false;
}
