// The catalogue and account-table lookups, the credit rule and the booking of consumed credit.
#include "billing/AccountLookups.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "billing/AccountTables.h"
#include "billing/CustomerAccount.h"
#include "billing/StationSession.h"
#include "billing/TableText.h"
#include "process/TextCopy.h"

namespace {

// The table ends at the first row whose executable cell is empty, so rows after it are never read.
bool EndOfTable(int row) { return gListAppAuthorized[row][kAuthExe][0] == '\0'; }

// First subscription row for an executable, or -1.
int FindAuthorizedByName(const char* app) {
  // Only the first matching row counts; later rows with the same name are ignored.
  for (int row = 0; row < kAuthorizedRows && !EndOfTable(row); ++row) {
    if (SameAppName(app, gListAppAuthorized[row][kAuthExe])) return row;
  }
  return -1;
}

// First subscription row whose service id reads as srvid, or -1.
int FindAuthorizedBySrvId(int srvid) {
  for (int row = 0; row < kAuthorizedRows && !EndOfTable(row); ++row) {
    if (ReadTableInt(gListAppAuthorized[row][kAuthSrvId]) == srvid) return row;
  }
  return -1;
}

float SumCredit(bool leaveOut, int leaveOutSrvId) {
  float sum = 0.0f;
  for (int row = 0; row < kAuthorizedRows && !EndOfTable(row); ++row) {
    const bool skipped =
        leaveOut && ReadTableInt(gListAppAuthorized[row][kAuthSrvId]) == leaveOutSrvId;
    const double credit = skipped ? 0.0 : ReadTableDouble(gListAppAuthorized[row][kAuthCredit]);
    // The sum is rounded back to float after each row, so it equals a float running total.
    sum = static_cast<float>(static_cast<double>(sum) + credit);
  }
  return sum;
}

// Writes a credit value into a cell: "%5.3f" whenever that text fits, otherwise the most
// significant digits that fit, so a booking is never cut or dropped.
void WriteCredit(char (&cell)[kAuthorizedCellSize], double value) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%5.3f", value);
  // When the "%5.3f" text is too long for the cell, the loop retries with 17, 16, and so on down
  // to 1 significant digits until the text fits.
  for (int digits = 17; (n < 0 || n >= kAuthorizedCellSize) && digits > 0; --digits) {
    n = std::snprintf(text, sizeof text, "%.*g", digits, value);
  }
  if (n < 0 || n >= kAuthorizedCellSize) return;  // cannot happen: "%.1g" is at most 7 characters
  // The copy includes the terminating zero, hence n + 1.
  std::memcpy(cell, text, static_cast<std::size_t>(n) + 1);
}

}  // namespace

char* GetInformation(const char* app, int& srvid, float& step) {
  // With a server account every lookup goes to it; the local tables are used only without one.
  if (gServerAccount != nullptr) return AccountInformation(*gServerAccount, app, srvid, step);
  srvid = 0;
  step = 0.0f;
  int managed = -1;
  // In catalogue rows, column 0 is the executable and column 1 its description. The catalogue ends
  // at the first empty name.
  for (int row = 0; row < kManagedRows && gListAppManaged[row][0][0] != '\0'; ++row) {
    if (SameAppName(app, gListAppManaged[row][0])) {
      managed = row;
      break;
    }
  }
  // Even a miss returns a new empty string, so the caller always has something to release.
  if (managed < 0) return NewTextCopy("");

  const int row = FindAuthorizedByName(app);
  if (row < 0) {
    srvid = kSrvNotSubscribed;
    return NewTextCopy("");
  }
  srvid = ReadTableInt(gListAppAuthorized[row][kAuthSrvId]);
  step = static_cast<float>(ReadTableDouble(gListAppAuthorized[row][kAuthStep]));
  return NewTextCopy(gListAppManaged[managed][1]);
}

float GetAccountCredit() {
  if (gServerAccount != nullptr) return AccountCredit(*gServerAccount, false, 0);
  return SumCredit(false, 0);
}

float GetAccountCredit(int leaveOutSrvId) {
  if (gServerAccount != nullptr) return AccountCredit(*gServerAccount, true, leaveOutSrvId);
  return SumCredit(true, leaveOutSrvId);
}

float GetInitialCredit(int srvid) {
  if (gServerAccount != nullptr) return AccountInitialCredit(*gServerAccount, srvid);
  const int row = FindAuthorizedBySrvId(srvid);
  if (row < 0) return 0.0f;
  const float credit = static_cast<float>(ReadTableDouble(gListAppAuthorized[row][kAuthCredit]));
  if (credit > 0.0f) return credit;
  // The account sum still includes this row's own non-positive credit.
  return GetAccountCredit() > 0.0f ? 0.0f : static_cast<float>(kAccountExhausted);
}

int VerifyCustomerID(const char* username) {
  // The server decides, the reserved numbers and an exhausted account included.
  if (gServerAccount != nullptr) return OpenCustomerSession(username);
  // An account without credit is refused before the name is read at all.
  if (GetAccountCredit() <= 0.0f) return kAccountExhausted;
  // The subtraction is done in 64 bits so that INT_MIN minus 1000000000 cannot overflow. For
  // example, "1000000042" gives 42 and "999999900" gives -100, which is kAccountExhausted.
  const std::int64_t customer = static_cast<std::int64_t>(ReadTableInt(username)) - 1000000000;
  if (customer < INT_MIN) return INT_MIN;
  return static_cast<int>(customer);
}

int ConsignerFinSessionSrv(int srvid, const char* /*begindate*/, float uniteutilise) {
  if (gServerAccount != nullptr) {
    // The server's booking result is not reported; the function answers 1 either way.
    AccountBook(*gServerAccount, srvid, uniteutilise);
    return 1;
  }
  const int row = FindAuthorizedBySrvId(srvid);
  // A service id found in no row books nothing.
  if (row < 0) return 1;
  const double remaining =
      ReadTableDouble(gListAppAuthorized[row][kAuthCredit]) - static_cast<double>(uniteutilise);
  WriteCredit(gListAppAuthorized[row][kAuthCredit], remaining);
  return 1;
}

// A null start date is returned.
char* GetTime() { return nullptr; }
