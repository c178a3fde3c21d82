// Detached threads on Windows: CreateThread, with the thread's handle closed at once.
#include "platform/Threads.h"

#include <new>

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {

struct Start {
  ThreadProc proc;
  void* arg;
};

DWORD WINAPI RunThread(LPVOID parameter) {
  const Start start = *static_cast<Start*>(parameter);
  delete static_cast<Start*>(parameter);
  return start.proc(start.arg);
}

}  // namespace

bool StartDetachedThread(ThreadProc proc, void* arg, std::uint32_t* threadId) {
  if (proc == nullptr) return false;
  Start* start = new (std::nothrow) Start{proc, arg};
  if (start == nullptr) return false;
  DWORD id = 0;
  const HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, &id);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  // Nobody waits for it: the handle is not needed to let it run.
  CloseHandle(thread);
  if (threadId != nullptr) *threadId = id;
  return true;
}

}  // namespace platform
