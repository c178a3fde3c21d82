// Terminating a process on Windows: OpenProcess for PROCESS_TERMINATE, then TerminateProcess.
#include "platform/ProcessTermination.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {
HANDLE ToHandle(ProcessTerminationHandle* process) { return reinterpret_cast<HANDLE>(process); }
}  // namespace

ProcessTerminationHandle* OpenProcessToTerminate(int processId) {
  // No process has a negative id; 0 is the idle process, which cannot be opened either.
  if (processId <= 0) return nullptr;
  return reinterpret_cast<ProcessTerminationHandle*>(
      OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId)));
}

bool TerminateOpenedProcess(ProcessTerminationHandle* process, unsigned exitCode) {
  return process != nullptr && TerminateProcess(ToHandle(process), exitCode) != FALSE;
}

void CloseProcessToTerminate(ProcessTerminationHandle* process) {
  if (process != nullptr) CloseHandle(ToHandle(process));
}

}  // namespace platform
