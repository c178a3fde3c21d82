// Detached threads for platform/Threads.h: real threads (notices really run side by side), with
// a count of the live ones, their start times on the virtual clock, and starts that can fail.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

namespace fake::threads {

// While set, StartDetachedThread answers false and runs nothing.
void FailStarts(bool fail);

// Virtual times at which threads were started, in order.
std::vector<std::uint64_t> StartTimes();
// Threads started and not yet ended.
int Live();
// Waits (real time) until no started thread is still running.
bool WaitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits a while for the running threads to end, then forgets the records.
void Reset();

}  // namespace fake::threads
