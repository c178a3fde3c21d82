// The admitted customer's account data when they come from the account server: the catalogue and
// subscriptions of session.open, of any size and with names of any length, and the lookups of the
// compiled-in tables' rules over them.
#pragma once

#include <string>
#include <vector>

struct CustomerApplication {
  std::string exe;
  std::string description;
  int service = 0;
};

struct CustomerSubscription {
  int service = 0;
  double step = 0;
  double credit = 0;  // what is left, not counting applications still running (as a table cell)
};

struct CustomerAccount {
  std::string user;
  std::string session;  // "" while nobody is admitted
  int plan = -1;
  std::vector<CustomerApplication> catalogue;
  std::vector<CustomerSubscription> subscriptions;
};

// Set in server mode (empty between sessions: nothing is managed); null with the demo tables.
extern CustomerAccount* gServerAccount;

// The rules of AccountLookups.h over the server's data.
char* AccountInformation(const CustomerAccount& account, const char* app, int& srvid, float& step);
float AccountCredit(const CustomerAccount& account, bool leaveOut, int leaveOutSrvId);
float AccountInitialCredit(const CustomerAccount& account, int srvid);
void AccountBook(CustomerAccount& account, int srvid, float used);
// The first subscription of a service, or null.
CustomerSubscription* AccountSubscription(CustomerAccount& account, int srvid);
