// The events the process manager reports to whoever meters processes, in the order of their slots.
#pragma once

#include "process/SProcess.h"
#include "process/SService.h"

class CProccessAction {
public:
  // Offered every process of a snapshot taken with an action; the name is borrowed.
  virtual SService* CreatedService(int idproc, char* Name) = 0;
  virtual int TreatedOlded(SProcess<SService>* pSProcess) = 0;
  virtual int TreatedContinued(SProcess<SService>* pNewSProcess,
                               SProcess<SService>* pOldSProcess) = 0;
  virtual int TreatedStopped(SProcess<SService>* pSProcess) = 0;
  virtual int TreatedStarted(SProcess<SService>* pSProcess) = 0;
  virtual int ScannedProcess(SProcess<SService>* pSProcess) = 0;

  virtual ~CProccessAction() = default;
};
