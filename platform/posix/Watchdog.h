// Inside the Linux platform only: systemd's watchdog, kept alive by the message loop. A loop that
// stops taking messages (its thread hung in a window procedure) stops the pings, and systemd
// restarts the service.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::posix {

// How often to ping, in milliseconds, from WATCHDOG_USEC and WATCHDOG_PID as systemd sets them
// (either may be null): half the period, never more often than once a second. Nothing when no
// period is asked for, when it cannot be read, or when it is asked of another process.
std::optional<std::uint64_t> WatchdogPingInterval(const char* usec, const char* pid, pid_t self);

// Takes the watchdog the service manager asked for from the environment (the variables are then
// removed, so that programs the agent starts do not answer for it); pings go to `notifyPath`.
void StartWatchdog(const std::string& notifyPath);
// Stops the pings (the service reported itself stopped).
void StopWatchdog();

// Called by the message loop each time it looks for work, with the loop's clock in milliseconds:
// pings when one is due and answers when the next one is, or nothing without a watchdog.
std::optional<std::uint64_t> KeepWatchdogAlive(std::uint64_t nowMs);

}  // namespace platform::posix
