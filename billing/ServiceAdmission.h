// Admission of one process of a managed application: it gets a metered service with the credit the
// account holds for it, or it is terminated and the customer is told why.
#pragma once

#include "process/SService.h"

// The new service, or null when the process is not metered (not managed, or refused and ended).
// The name is borrowed.
SService* CreateOneService(int procid, char* procname);
SService* MakeService(int procid, char* procname);
