// TEMPORARY test double of the process manager for the window's tests, until process tracking
// lands (then deleted with agent/PendingProcessTracking.*): like the real one, building it and
// every refresh take one process snapshot, which the fake process table records.
#include "agent/PendingProcessTracking.h"
#include "platform/ProcessSnapshot.h"

static void TakeSnapshot() { platform::CloseProcessSnapshot(platform::OpenProcessSnapshot()); }

CProcessManager::CProcessManager(CProccessAction* pActions) : mProccessAction(pActions) { TakeSnapshot(); }
int CProcessManager::RefreshProcess() {
  TakeSnapshot();
  return mProccessAction != nullptr ? 1 : 0;
}
int CProcessManager::ScanProcess() { return mProccessAction != nullptr ? 1 : 0; }
