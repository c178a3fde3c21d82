// Metering of one service per tick, and what a service consumed when its process stops.
#pragma once

#include "process/SService.h"

// One tick: the new credit truncated toward zero while some remains, 0 when the application's
// credit is used up (or the service is not metered), -100 when the whole account is.
int RefreshCreditService(SService* psrv);

// The credit the service actually consumed: the exhausted states hold nothing.
float ConsumedCredit(const SService* psrv);
