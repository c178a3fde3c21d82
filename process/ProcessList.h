// Taking a process snapshot as a keyed set, and the free-function forms of making and releasing
// process and service records.
#pragma once

#include "process/SetSProcess.h"

class CProccessAction;

// Never null; a snapshot that cannot be taken gives an empty set. With an action, every listed
// process is offered to CreatedService before its record exists.
SetSProcess* GetProcessList(CProccessAction* pProccessAction);

SProcess<SService>* CreateOneProcess();
void ReleaseService(SService* serv);
void ReleaseProcess(SProcess<SService>* proc);
// Releases every record of the set, with their names and services, then the set.
void ReleaseProcessList(SetSProcess* list);
