// The admission rules of session.open.
#include "server/Admission.h"

#include <cstdint>

namespace vorlend_server {

int CustomerNumber(const std::string& name) {
  // Skips leading whitespace (space, and tab through carriage return), then takes at most one
  // sign, as atoi does.
  std::size_t i = 0;
  while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
  // Saturated while reading, so that a long run of digits is no undefined behaviour.
  std::int64_t value = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + (name[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  // Negating after the clamp keeps the value within plus or minus INT32_MAX, so the subtraction
  // below fits easily in 64 bits.
  if (negative) value = -value;
  // The unsigned cast cuts the 64-bit difference to 32 bits, wrapping modulo 2^32. For example,
  // "1000000123" gives 123, "5" gives -999999995, and "-2000000000" gives -3000000000 + 4294967296
  // = 1294967296.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value - 1000000000));
}

// The checks run in a fixed order, so maintenance wins over every account state, and an absent
// account never reaches the field reads below.
int AdmissionRefusal(bool maintenance, const std::optional<store::Account>& account) {
  if (maintenance) return kStatusServicesUnavailable;
  if (!account || account->state == store::AccountState::NotActivated) return kStatusNotActivated;
  if (account->state == store::AccountState::Suspended) return kStatusSuspended;
  if (account->servicesUnavailable) return kStatusServicesUnavailable;
  if (account->total <= 0) return kStatusExhausted;
  return 0;
}

}  // namespace vorlend_server
