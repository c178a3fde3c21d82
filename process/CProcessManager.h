// Process tracking: keeps the two latest snapshots of the workstation and reports their
// difference (started, continuing, stopped processes) and a periodic scan to an action.
#pragma once

#include "process/CProccessAction.h"
#include "process/Lock.h"
#include "process/ProcessList.h"
#include "process/SProcess.h"
#include "process/SService.h"
#include "process/SetSProcess.h"

#include <vector>

class CProcessManager {
public:
  CProcessManager();
  explicit CProcessManager(CProccessAction* pActions);
  ~CProcessManager();

  CProcessManager(const CProcessManager&) = delete;
  CProcessManager& operator=(const CProcessManager&) = delete;

  // One difference step; 1 when events were delivered, 0 otherwise.
  int RefreshProcess();
  // Offers every current process to the action; 1 when the scan ran, 0 otherwise.
  int ScanProcess();

  SetSProcess* mCurrentProcesses;
  SetSProcess* mPreviousProcesses;
  CProccessAction* mProccessAction;
  Lock mLock;

  typedef std::vector<SProcess<SService>*> ProcessRefs;

private:
  // The records of one refresh's events. They hold pointers only; kept from one refresh to the
  // next so that a large process table does not cost large allocations every 200 ms.
  struct Events {
    ProcessRefs olded, started, stopped, continued;
    // successors[i] is the new record with the id of continued[i].
    ProcessRefs successors;
  };
  Events mEvents;
};
