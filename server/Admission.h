// Whether session.open admits an account, in the status codes the agent's admission reads.
#pragma once
#include <optional>
#include <string>

#include "server/store/StoreTypes.h"

namespace vorlend_server {

const int kStatusServicesUnavailable = -1000;
const int kStatusExhausted = -100;
const int kStatusSuspended = -2;
const int kStatusNotActivated = -1;

// The customer number of an account name as the agent computes it: the name's decimal value
// (optional blanks and sign, then digits, as atoi reads them) less 1000000000, in 32-bit signed
// arithmetic.
int CustomerNumber(const std::string& name);

// The refusal of a session.open for that account (absent: unknown name), or 0 when it is
// admitted. The first rule that applies: maintenance -1000; unknown or not activated -1;
// suspended -2; services unavailable -1000; total credit not above 0: -100.
int AdmissionRefusal(bool maintenance, const std::optional<store::Account>& account);

}  // namespace vorlend_server
