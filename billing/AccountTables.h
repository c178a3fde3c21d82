// The compiled-in account data: the catalogue of managed applications, the account's
// subscriptions with their rates and remaining credits, and the account scalars.
#pragma once

// Catalogue: rows of {executable, description}; a row with an empty executable ends it.
constexpr int kManagedRows = 6;
constexpr int kManagedCellSize = 25;
extern char gListAppManaged[kManagedRows][2][kManagedCellSize];

// Subscriptions: rows of {executable, service id, Step, credit}, all decimal text where numeric;
// a row with an empty executable ends the table. Only the credit cells change at run time.
constexpr int kAuthorizedRows = 5;
constexpr int kAuthorizedCellSize = 15;
enum AuthorizedCell { kAuthExe = 0, kAuthSrvId = 1, kAuthStep = 2, kAuthCredit = 3 };
extern char gListAppAuthorized[kAuthorizedRows][4][kAuthorizedCellSize];

// The account's plan as the account data give it (-1: no valid plan).
extern int gUserFormuleID;
// Customer number and plan of the admitted user; -1 while nobody is admitted.
extern int gCustomerID;
extern int gFormuleID;
// The account's user name (kept with the account data; the agent itself does not read it).
extern char gUsername[11];

// Puts the tables and scalars back to what the agent starts with (every start begins from
// the shipped rows; tests use this to begin each case from them too).
void RestoreShippedAccountData();

int SetCustomerID(int userid);
int SetFormuleID(int formuleid);
int GetCustomerFormule();
