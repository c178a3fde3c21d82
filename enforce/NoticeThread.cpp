// Raising a notice: its record goes to a detached thread that shows the box and then destroys
// it, so the supervision thread never waits for the customer.
#include "enforce/Notices.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"

std::uint32_t ThreadId = 0;

std::uint32_t NoModalMessageBox(void* Param) {
  SWParam* notice = static_cast<SWParam*>(Param);
  if (notice == nullptr) return 0;
  platform::ShowServiceMessageBox(notice->Message, notice->Title,
                                  platform::MessageBoxIcon::Information);
  delete notice;
  return 0;
}

bool StartNoticeThread(SWParam* pSWParam) {
  if (pSWParam == nullptr) return false;
  std::uint32_t id = 0;
  if (!platform::StartDetachedThread(NoModalMessageBox, pSWParam, &id)) {
    // Nobody else will ever own the record: the notice is lost, its memory must not be.
    delete pSWParam;
    return false;
  }
  ThreadId = id;
  return true;
}

void FermerSessionWindows(int delai, SWParam* pSWParam) {
  if (pSWParam != nullptr) StartNoticeThread(pSWParam);
  // A negative pause would be an endless one for the platform's sleep.
  if (delai > 0) platform::SleepMilliseconds(static_cast<std::uint32_t>(delai));
}
