// Account admission: whether the account of a newly logged-on user may use the workstation.
#pragma once

// The admitted customer number and plan (-1 when none) live with the account data.
#include "billing/AccountTables.h"

// True: admitted, gCustomerID and gFormuleID set, nothing shown. False: a refusal notice was
// raised and the calling thread paused (2000 ms, 4000 ms for "Service indisponible").
bool StartUserService(const char* pUsername);
