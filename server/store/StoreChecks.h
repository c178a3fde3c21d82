// Checks every backend makes on what it is asked to store, before any of it reaches a database:
// names and texts within their limits, amounts within range.
#pragma once

#include <string>

#include "server/store/StoreTypes.h"

namespace store {

// A name: not empty, at most kMaxNameBytes, no NUL byte. StoreError naming `what` otherwise.
void checkName(const char* what, const std::string& value);
// The same, but it may be empty (an event's user or exe).
void checkOptionalName(const char* what, const std::string& value);
// A free text: at most kMaxTextBytes, no NUL byte.
void checkText(const char* what, const std::string& value);
// True when value could be a stored name (a lookup of anything else finds nothing).
bool storableName(const std::string& value);
// An amount: 0 < |amount| <= kMaxAmount, and above 0 unless negativeAllowed.
void checkAmount(Thousandths amount, bool negativeAllowed);

}  // namespace store
