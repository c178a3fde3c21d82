// Credits as doubles and text, against the store's integer thousandths.
#include "server/store/Amounts.h"

#include <cmath>
#include <cstdlib>

namespace store {

Thousandths fromCredits(double credits) {
  if (!std::isfinite(credits)) throw StoreError("the amount is not a number");
  const double scaled = std::round(credits * 1000.0);
  if (std::fabs(scaled) > static_cast<double>(kMaxAmount)) {
    throw StoreError("the amount is beyond " + std::to_string(kMaxAmount / 1000) + " credits");
  }
  return static_cast<Thousandths>(scaled);
}

double toCredits(Thousandths amount) { return static_cast<double>(amount) / 1000.0; }

std::string creditText(Thousandths amount) {
  // Integer arithmetic, so the text is exact whatever the size.
  const bool negative = amount < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(amount) : amount;
  std::string fraction = std::to_string(magnitude % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

}  // namespace store
