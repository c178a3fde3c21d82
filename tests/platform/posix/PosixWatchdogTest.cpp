// systemd's watchdog on Linux: how often the message loop pings for the period it is given, and
// that a loop whose thread is held up in a window procedure stops pinging until it comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "platform/posix/Watchdog.h"
#include "support/NotifySocket.h"

namespace {

using platform::posix::WatchdogPingInterval;

TEST(PosixWatchdog, PingIntervalFromWhatTheServiceManagerSets) {
  const pid_t self = 4242;
  const struct {
    const char* usec;
    const char* pid;
    long intervalMs;  // -1: no pings
  } cases[] = {
      {"30000000", nullptr, 15000},  // the unit's 30 s: every 15 s
      {"30000000", "4242", 15000},   // asked of this process
      {"30000000", "", 15000},
      {"30000000", "4243", -1},  // asked of another process
      {"30000000", "42x", -1},
      {"2000000", nullptr, 1000},
      {"1000000", nullptr, 1000},  // never more than once a second
      {"1", nullptr, 1000},
      {"0", nullptr, -1},
      {"", nullptr, -1},
      {nullptr, nullptr, -1},
      {nullptr, "4242", -1},
      {"-5000000", nullptr, -1},
      {"2s", nullptr, -1},
      {"99999999999999999999999", nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.usec ? c.usec : "(unset)") + " / " + (c.pid ? c.pid : "(unset)"));
    const auto interval = WatchdogPingInterval(c.usec, c.pid, self);
    if (c.intervalMs < 0) {
      EXPECT_FALSE(interval.has_value());
    } else {
      ASSERT_TRUE(interval.has_value());
      EXPECT_EQ(*interval, static_cast<std::uint64_t>(c.intervalMs));
    }
  }
}

constexpr unsigned kHold = 0x401;
constexpr unsigned kEnd = 0x402;
constexpr int kHoldMs = 3000;

platform::LResult HeldUp(platform::WindowHandle, unsigned message, platform::WParam,
                         platform::LParam) {
  if (message == kHold) std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs));
  if (message == kEnd) platform::PostQuit(0);
  return 0;
}

long MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

TEST(PosixWatchdog, ALoopHeldUpLongerThanThePeriodSendsNoPing) {
  NotifySocket manager("@vorlend-watchdog-" + std::to_string(getpid()));
  ASSERT_TRUE(manager.bound());
  ASSERT_EQ(setenv("WATCHDOG_USEC", "2000000", 1), 0);  // a 2 s period: a ping each second
  platform::posix::StartWatchdog(manager.path());
  EXPECT_EQ(std::getenv("WATCHDOG_USEC"), nullptr);  // not handed on to programs started later

  ASSERT_TRUE(platform::RegisterWindowClass({0, HeldUp, nullptr, "PosixWatchdog"}));
  platform::WindowHandle window = nullptr;
  std::thread loop([&window] {
    window = platform::CreateHiddenWindow({0, "PosixWatchdog", "", 0, 0, 0, 0, 0, nullptr});
    platform::Message m;
    while (platform::GetWindowMessage(&m)) platform::DispatchWindowMessage(m);
  });

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(manager.Receive(1000), "WATCHDOG=1");
  EXPECT_EQ(manager.Receive(2000), "WATCHDOG=1");
  ASSERT_NE(window, nullptr);
  const long heldFrom = MsSince(start);
  ASSERT_TRUE(platform::PostWindowMessage(window, kHold, 0, 0));
  std::vector<long> pings;
  for (std::string m = manager.Receive(kHoldMs + 1000); !m.empty();
       m = manager.Receive(kHoldMs + 1000)) {
    pings.push_back(MsSince(start));
    if (pings.back() >= heldFrom + kHoldMs) break;
  }
  ASSERT_FALSE(pings.empty());
  // While held (longer than the 2 s period) nothing; the first ping comes once the loop is back.
  for (long at : pings) EXPECT_GE(at, heldFrom + kHoldMs - 100);
  EXPECT_LT(pings.front(), heldFrom + kHoldMs + 600);

  platform::posix::StopWatchdog();
  ASSERT_TRUE(platform::PostWindowMessage(window, kEnd, 0, 0));
  loop.join();
  EXPECT_EQ(manager.Receive(1500), "");  // stopped: no more pings
}

}  // namespace
