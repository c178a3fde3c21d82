// Virtual time for platform/Clock.h: sleeps advance the clock at once and are recorded; actions
// can be scheduled at virtual times (a process appears, a user logs off...).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace fake::clock {

std::uint64_t Now();
// Moves the clock forward by ms, running the scheduled actions that fall due, in time order,
// each with the clock set to its own time.
void Advance(std::uint64_t ms);
// Same, to an absolute time (nothing when `when` is not ahead).
void AdvanceTo(std::uint64_t when);
// Runs `action` when the clock reaches `when` (at once on the next advance if already past).
void At(std::uint64_t when, std::function<void()> action);
// When the next scheduled action falls due; UINT64_MAX when none is scheduled.
std::uint64_t NextActionAt();

struct Sleep {
  std::uint64_t at;  // virtual time the sleep began
  std::uint32_t ms;
};
std::vector<Sleep> Sleeps();

void Reset();

}  // namespace fake::clock
