// Process tracking: keeps the two latest snapshots of the workstation and reports their
// difference (started, continuing, stopped processes) and a periodic scan to an action.
#pragma once

#include "process/CProccessAction.h"
#include "process/Lock.h"
#include "process/ProcessList.h"
#include "process/SProcess.h"
#include "process/SService.h"
#include "process/SetSProcess.h"

class CProcessManager
{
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
};
