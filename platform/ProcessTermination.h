// Terminating a process: first opened for termination, then terminated through that handle.
#pragma once

namespace platform {

struct ProcessTerminationHandle;

// Opens process processId for termination; null when it does not exist or access is denied.
ProcessTerminationHandle* OpenProcessToTerminate(int processId);
// Terminates the opened process with an exit code; false when the system refused.
bool TerminateOpenedProcess(ProcessTerminationHandle* process, unsigned exitCode);
// Releases a handle from OpenProcessToTerminate (null is ignored).
void CloseProcessToTerminate(ProcessTerminationHandle* process);

}  // namespace platform
