// Detached threads for work that must not hold up the supervision thread (customer notices).
#pragma once

#include <cstdint>

namespace platform {

using ThreadProc = std::uint32_t (*)(void* arg);

// Starts proc(arg) on a new thread that nobody waits for. On success *threadId (when not null)
// receives the thread's id; false when no thread could be started, and then proc is not run.
bool StartDetachedThread(ThreadProc proc, void* arg, std::uint32_t* threadId);

}  // namespace platform
