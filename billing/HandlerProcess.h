// Billing's answer to the process manager's events: admits managed applications when they start,
// carries their service along, meters them every second and books their consumption at stop.
#pragma once

#include "process/CProccessAction.h"

class HandlerProcess : public CProccessAction {
public:
  SService* CreatedService(int idproc, char* Name) override;
  int TreatedOlded(SProcess<SService>* pSProcess) override;
  int TreatedContinued(SProcess<SService>* pNewSProcess, SProcess<SService>* pOldSProcess) override;
  int TreatedStopped(SProcess<SService>* pSProcess) override;
  int TreatedStarted(SProcess<SService>* pSProcess) override;
  int ScannedProcess(SProcess<SService>* pSProcess) override;
};
