// Detached threads on Linux, with a process-wide sequence number as their id.
#include "platform/Threads.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace platform {

namespace {
std::atomic<std::uint32_t> gNextThreadId{1};
}

bool StartDetachedThread(ThreadProc proc, void* arg, std::uint32_t* threadId) {
  try {
    std::thread thread([proc, arg] { proc(arg); });
    thread.detach();
  } catch (const std::system_error&) {
    return false;
  }
  const std::uint32_t id = gNextThreadId.fetch_add(1);
  if (threadId != nullptr) *threadId = id;
  return true;
}

}  // namespace platform
