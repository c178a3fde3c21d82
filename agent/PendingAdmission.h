// TEMPORARY, until account admission and the account tables land: what the supervision window
// calls of them. The admission work replaces this header (and PendingAdmission.cpp, and
// tests/fakes/PendingAdmissionDouble.cpp) with its own and changes the include in
// SupervisionWindow.cpp.
#pragma once

// True when the account is admitted; a refusal shows a notice and pauses this thread.
bool StartUserService(char* pUsername);

// The admitted customer number and plan, -1 when none.
extern int gCustomerID;
extern int gFormuleID;
