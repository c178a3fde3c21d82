// The account lookups over the server's catalogue and subscriptions.
#include "billing/CustomerAccount.h"

#include <cmath>

#include "billing/AccountLookups.h"
#include "process/TextCopy.h"

CustomerAccount* gServerAccount = nullptr;

// Takes the first catalogue entry whose exe equals app exactly; a null or unlisted app gives srvid
// 0 and an empty text. A listed app with a subscribed, nonzero service gives its id, step and
// description; otherwise srvid is kSrvNotSubscribed.
char* AccountInformation(const CustomerAccount& account, const char* app, int& srvid, float& step) {
  srvid = 0;
  step = 0.0f;
  const CustomerApplication* managed = nullptr;
  for (const CustomerApplication& entry : account.catalogue) {
    if (app != nullptr && entry.exe == app) {
      managed = &entry;
      break;
    }
  }
  if (managed == nullptr) return NewTextCopy("");
  for (const CustomerSubscription& sub : account.subscriptions) {
    if (sub.service == managed->service && managed->service != 0) {
      srvid = sub.service;
      step = static_cast<float>(sub.step);
      return NewTextCopy(managed->description.c_str());
    }
  }
  srvid = kSrvNotSubscribed;
  return NewTextCopy("");
}

// Sums every subscription's credit, counting the leaveOut service as 0; the running sum is held in
// float after each addition.
float AccountCredit(const CustomerAccount& account, bool leaveOut, int leaveOutSrvId) {
  float sum = 0.0f;
  for (const CustomerSubscription& sub : account.subscriptions) {
    const double credit = leaveOut && sub.service == leaveOutSrvId ? 0.0 : sub.credit;
    sum = static_cast<float>(static_cast<double>(sum) + credit);
  }
  return sum;
}

CustomerSubscription* AccountSubscription(CustomerAccount& account, int srvid) {
  for (CustomerSubscription& sub : account.subscriptions) {
    if (sub.service == srvid) return &sub;
  }
  return nullptr;
}

float AccountInitialCredit(const CustomerAccount& account, int srvid) {
  const CustomerSubscription* sub =
      AccountSubscription(const_cast<CustomerAccount&>(account), srvid);
  if (sub == nullptr) return 0.0f;
  const float credit = static_cast<float>(sub->credit);
  if (credit > 0.0f) return credit;
  // With no credit left for this service: 0 while the account holds some, else kAccountExhausted;
  // credits {0, 1.5} give 0 and {0, 0} give the exhausted state.
  return AccountCredit(account, false, 0) > 0.0f ? 0.0f : static_cast<float>(kAccountExhausted);
}

// For example, 1.75 less 0.0004 gives 1749.6 thousandths, rounded to 1.750; an unsubscribed
// service books nothing.
void AccountBook(CustomerAccount& account, int srvid, float used) {
  CustomerSubscription* sub = AccountSubscription(account, srvid);
  if (sub == nullptr) return;
  // Kept in thousandths, as the table's "%5.3f" cell and the server keep it.
  sub->credit = std::round((sub->credit - static_cast<double>(used)) * 1000.0) / 1000.0;
}
