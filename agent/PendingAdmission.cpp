// TEMPORARY, linked only into the vorlend executable until account admission lands: with no
// account tables there is nothing to admit against, so every user is refused (silently, since the
// notices are not there either). Deleted by the admission work.
#include "agent/PendingAdmission.h"

int gCustomerID = -1;
int gFormuleID = -1;

bool StartUserService(char*) { return false; }
