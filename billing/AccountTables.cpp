// The shipped contents of the account data and the small accessors of the current customer and
// plan. Texts are code page 1252 bytes ("D\xE9mineur" is "Démineur").
#include "billing/AccountTables.h"

#include <cstring>

#include "billing/CustomerAccount.h"

char gListAppManaged[kManagedRows][2][kManagedCellSize] = {
    {"winword.exe", "Microsoft Word"},     {"msmsgs.exe", "Windows Messenger Live!"},
    {"firefox.exe", "Navigateur Firefox"}, {"freecell.exe", "FreeCell"},
    {"winmine.exe", "D\xE9mineur"},        {"", ""},
};

char gListAppAuthorized[kAuthorizedRows][4][kAuthorizedCellSize] = {
    {"winword.exe", "1", "0.2", "9.15"},
    {"firefox.exe", "3", "0.2", "10"},
    {"freecell.exe", "4", "0.1", "15"},
    {"winmine.exe", "5", "0.01", "1.75"},
    {"", "", "", ""},
};

int gUserFormuleID = 3;
int gCustomerID = -1;
int gFormuleID = -1;
char gUsername[11] = "1000000025";

namespace {

// A copy of the data as compiled in. The globals above are constant-initialised, so this copy
// (made before main) always sees them as shipped.
struct ShippedData {
  char managed[kManagedRows][2][kManagedCellSize];
  char authorized[kAuthorizedRows][4][kAuthorizedCellSize];
  char username[sizeof gUsername];
  int userFormule;
};

ShippedData TakeShippedData() {
  ShippedData d{};
  std::memcpy(d.managed, gListAppManaged, sizeof d.managed);
  std::memcpy(d.authorized, gListAppAuthorized, sizeof d.authorized);
  std::memcpy(d.username, gUsername, sizeof d.username);
  d.userFormule = gUserFormuleID;
  return d;
}

const ShippedData kShipped = TakeShippedData();

}  // namespace

void RestoreShippedAccountData() {
  std::memcpy(gListAppManaged, kShipped.managed, sizeof gListAppManaged);
  std::memcpy(gListAppAuthorized, kShipped.authorized, sizeof gListAppAuthorized);
  std::memcpy(gUsername, kShipped.username, sizeof gUsername);
  gUserFormuleID = kShipped.userFormule;
  gCustomerID = -1;
  gFormuleID = -1;
}

int SetCustomerID(int userid) {
  gCustomerID = userid;
  return gCustomerID;
}

int SetFormuleID(int formuleid) {
  gFormuleID = formuleid;
  return gFormuleID;
}

int GetCustomerFormule() {
  return gServerAccount != nullptr ? gServerAccount->plan : gUserFormuleID;
}
