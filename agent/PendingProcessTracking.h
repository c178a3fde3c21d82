// TEMPORARY, until process tracking and metering land: the declarations the supervision window
// uses of CProcessManager and HandlerProcess. The tracking work replaces this header (and
// PendingProcessTracking.cpp, and tests/fakes/PendingProcessTrackingDouble.cpp) with
// process/CProcessManager.h and billing/HandlerProcess.h and changes the include in
// SupervisionWindow.cpp.
#pragma once

class CProccessAction {};

class HandlerProcess : public CProccessAction {};

class CProcessManager {
 public:
  explicit CProcessManager(CProccessAction* pActions);
  int RefreshProcess();
  int ScanProcess();

 private:
  CProccessAction* mProccessAction;
};
