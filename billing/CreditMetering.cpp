// Metering of one service per tick, and what a service consumed when its process stops.
#include "billing/CreditMetering.h"

#include "billing/AccountLookups.h"

int RefreshCreditService(SService* psrv) {
  if (!psrv || psrv->Id == 0) return 0;
  // An application whose credit is used up stays at 0 until its process goes away.
  if (psrv->Solde == 0) return 0;

  psrv->Solde = psrv->Solde - psrv->Step;
  if (psrv->Solde > 0) return static_cast<int>(psrv->Solde);

  // Consumption of services still running is not yet in the table: only what was booked counts.
  if (GetAccountCredit(psrv->Id) > 0) {
    psrv->Solde = 0;
    return 0;
  }
  psrv->Solde = kAccountExhausted;
  return kAccountExhausted;
}

float ConsumedCredit(const SService* psrv) {
  // 0 and -100 are states, not amounts: an exhausted service has nothing left.
  const float remaining = psrv->Solde > 0 ? psrv->Solde : 0.0f;
  return psrv->SoldeInitial - remaining;
}
