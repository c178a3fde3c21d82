// Admission of a user's account: the user name is the account number, four reserved values stand
// for account states, and an account without credit is refused as exhausted.
#include "agent/AccountAdmission.h"

#include "billing/AccountLookups.h"
#include "enforce/Notices.h"

namespace {

struct Refusal {
  int customer;  // the status code VerifyCustomerID yields
  const char* text;
  const char* title;
  int pauseMs;
};

const Refusal kRefusals[] = {
    {kServicesUnavailable,
     "Veuillez nous excuser nos services sont momentann\xE9ment indisponibles.\n"
     "Merci de pr\xE9venir l'\xE9quipe technique",
     "Service indisponible", 4000},
    {kAccountExhausted,
     "Votre compte est \xE9puis\xE9, aucun service n'est donc disponible.\n"
     "Veuillez contacter l'\xE9quipe technique pour le recharger.",
     "Compte \xE9puis\xE9", 2000},
    {kAccountSuspended, "Votre compte est suspendu\nVeuillez contacter l'\xE9quipe technique",
     "Compte suspendu", 2000},
    {kAccountNotActivated,
     "Votre compte n'est pas activ\xE9\nVeuillez contacter l'\xE9quipe technique",
     "Compte invalide", 2000},
};

const Refusal kInvalidPlan = {
    0, "Votre compte est invalide.\nMerci de pr\xE9venir l'\xE9quipe technique", "Compte invalide",
    2000};

bool Refuse(const Refusal& refusal) {
  FermerSessionWindows(refusal.pauseMs, new SWParam(refusal.text, refusal.title));
  return false;
}

}  // namespace

bool StartUserService(const char* pUsername) {
  const int customer = VerifyCustomerID(pUsername);
  for (const Refusal& refusal : kRefusals) {
    if (customer == refusal.customer) return Refuse(refusal);
  }
  // The customer number is kept even when the plan then turns out invalid.
  SetCustomerID(customer);
  const int formuleid = GetCustomerFormule();
  if (formuleid == -1) return Refuse(kInvalidPlan);
  SetFormuleID(formuleid);
  return true;
}
