// TEMPORARY, linked only into the vorlend executable until process tracking lands: a manager that
// tracks nothing and says so (both operations answer 0, "nothing delivered"). Unreachable in
// practice, since the pending admission admits nobody. Deleted by the tracking work.
#include "agent/PendingProcessTracking.h"

CProcessManager::CProcessManager(CProccessAction* pActions) : mProccessAction(pActions) {}
int CProcessManager::RefreshProcess() { return 0; }
int CProcessManager::ScanProcess() { return 0; }
