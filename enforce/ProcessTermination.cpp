// Terminating a customer's application and telling them why.
#include "enforce/ProcessTermination.h"

#include "enforce/Notices.h"
#include "platform/ProcessTermination.h"

void EndProcess(int idproc, SWParam* pSWParam) {
  platform::ProcessTerminationHandle* process = platform::OpenProcessToTerminate(idproc);
  if (process == nullptr) {
    // Gone already, or out of reach: nothing happened, so nothing is said.
    delete pSWParam;
    return;
  }
  // A refusal (a protected process) is not reported; the customer is told all the same.
  platform::TerminateOpenedProcess(process, 0);
  platform::CloseProcessToTerminate(process);
  if (pSWParam != nullptr) StartNoticeThread(pSWParam);
}
