// Lookups on the catalogue and the account table, the account credit rule and the write-back of
// consumed credit. All of them run on the supervision thread; the tables have no lock.
#pragma once

// Service id of an application that is managed but to which the account is not subscribed.
constexpr int kSrvNotSubscribed = -999999;
// Credit value meaning "the whole account is exhausted" (0 means "this application's credit is").
// Also the customer number of the reserved account name 999999900.
constexpr int kAccountExhausted = -100;
// Customer numbers of the other reserved account names, each refused with its own notice.
constexpr int kServicesUnavailable = -1000;  // 999999000
constexpr int kAccountSuspended = -2;        // 999999998
constexpr int kAccountNotActivated = -1;     // 999999999

// Looks an executable up. Not managed: srvid 0, step 0, "". Managed but not subscribed:
// srvid kSrvNotSubscribed, step 0, "". Subscribed: the row's service id and Step, and the
// catalogue description. The result is a new string allocated with new[]; the caller owns it
// and releases it with delete[].
char* GetInformation(const char* app, int& srvid, float& step);

// The account credit: the float sum of the credit cells, each addition done in double.
float GetAccountCredit();
// The same, leaving out every row whose service id reads as leaveOutSrvId.
float GetAccountCredit(int leaveOutSrvId);

// Initial credit of a service: its row's credit when > 0; otherwise 0 while the account still
// holds credit and kAccountExhausted when it does not. 0 for a service id in no row.
float GetInitialCredit(int srvid);

// Customer number of a user name (its value minus 1000000000), or kAccountExhausted when the
// account holds no credit. A name whose value does not fit 32 bits reads as INT_MIN or INT_MAX,
// and the difference is saturated to the 32-bit range, so every name has a defined result.
int VerifyCustomerID(const char* username);

// Books consumed credit into the first row of the service: its credit cell becomes the "%5.3f"
// text of (cell - uniteutilise). A result too wide for the cell at three decimals is written
// with as many significant digits as the cell holds. begindate is not used. Always returns 1.
int ConsignerFinSessionSrv(int srvid, const char* begindate, float uniteutilise);

// The start date of a new service; this configuration keeps none (null).
char* GetTime();
