// Conversions between the protocol's credits (doubles such as 9.15) and the store's thousandths.
#pragma once

#include <string>

#include "server/store/StoreTypes.h"

namespace store {

// The nearest thousandth: 9.15 gives 9150 (9.15 is not exact in binary; rounding, not cutting,
// keeps it 9150). StoreError for NaN, an infinity or a value beyond kMaxAmount.
Thousandths fromCredits(double credits);
double toCredits(Thousandths amount);
// As the agent writes credits, "%.3f": 9150 gives "9.150", -100000 gives "-100.000".
std::string creditText(Thousandths amount);

}  // namespace store
