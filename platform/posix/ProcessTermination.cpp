// Terminating a process on Linux: kill(pid, 0) stands for opening it, SIGKILL terminates it.
#include "platform/ProcessTermination.h"

#include <signal.h>
#include <sys/types.h>

namespace platform {

struct ProcessTerminationHandle {
  pid_t pid;
};

ProcessTerminationHandle* OpenProcessToTerminate(int processId) {
  // 0 and negative ids name process groups (or every process) for kill(): never a process.
  if (processId <= 0) return nullptr;
  if (::kill(processId, 0) != 0) return nullptr;
  return new ProcessTerminationHandle{processId};
}

bool TerminateOpenedProcess(ProcessTerminationHandle* process, unsigned /*exitCode*/) {
  if (process == nullptr) return false;
  return ::kill(process->pid, SIGKILL) == 0;
}

void CloseProcessToTerminate(ProcessTerminationHandle* process) { delete process; }

}  // namespace platform
