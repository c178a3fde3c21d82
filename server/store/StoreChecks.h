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
// The prefix of the request ids the store gives bookings ("book:SESSION:SERVICE:TOTAL").
extern const char kBookingRequestPrefix[];
// Refuses an operator's request id in the bookings' space: taken first, it would make the booking
// that needs it fail for good.
void checkOperatorRequestId(const std::string& requestId);
// A name as an error message shows it: in quotes, cut after 64 bytes (a refused name may be
// megabytes long, and messages end up in logs and faults).
std::string shown(const std::string& name);
// An amount: 0 < |amount| <= kMaxAmount, and above 0 unless negativeAllowed.
void checkAmount(Thousandths amount, bool negativeAllowed);

}  // namespace store
