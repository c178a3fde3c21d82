// The limits on names, texts and amounts, the same for every backend.
#include "server/store/StoreChecks.h"

namespace store {
namespace {

// The limit counts bytes, not characters, so a text in a multi-byte encoding reaches it with fewer
// characters. The NUL check runs only when the length is within the limit.
void checkBytes(const char* what, const std::string& value, std::size_t limit) {
  if (value.size() > limit) {
    throw StoreError(std::string(what) + " is longer than " + std::to_string(limit) + " bytes");
  }
  if (value.find('\0') != std::string::npos) {
    throw StoreError(std::string(what) + " contains a NUL byte");
  }
}

}  // namespace

// An empty name is reported as empty, before any length or NUL check.
void checkName(const char* what, const std::string& value) {
  if (value.empty()) throw StoreError(std::string(what) + " is empty");
  checkBytes(what, value, kMaxNameBytes);
}

void checkOptionalName(const char* what, const std::string& value) {
  checkBytes(what, value, kMaxNameBytes);
}

void checkText(const char* what, const std::string& value) {
  checkBytes(what, value, kMaxTextBytes);
}

// The same three rules as checkName, answered as a bool instead of a throw.
bool storableName(const std::string& value) {
  return !value.empty() && value.size() <= kMaxNameBytes && value.find('\0') == std::string::npos;
}

const char kBookingRequestPrefix[] = "book:";

void checkOperatorRequestId(const std::string& requestId) {
  // rfind with position 0 matches only at the start: "book:x" is refused, "rebook:x" is accepted.
  if (requestId.rfind(kBookingRequestPrefix, 0) == 0) {
    throw StoreError(std::string("request ids beginning with \"") + kBookingRequestPrefix +
                     "\" are kept for bookings");
  }
}

std::string shown(const std::string& name) {
  constexpr std::size_t kShownBytes = 64;
  // The cut counts bytes, so a name of 65 or more bytes shows its first 64 followed by "...".
  if (name.size() <= kShownBytes) return "\"" + name + "\"";
  return "\"" + name.substr(0, kShownBytes) + "...\"";
}

void checkAmount(Thousandths amount, bool negativeAllowed) {
  // 0 is refused whatever the sign rule, and the message names the rule that applies.
  if (amount == 0 || (amount < 0 && !negativeAllowed)) {
    throw StoreError(negativeAllowed ? "the amount is 0" : "the amount is not above 0");
  }
  // The range is symmetric: 1000000000000 passes and 1000000000001 is refused, as is its negative.
  if (amount > kMaxAmount || amount < -kMaxAmount) {
    throw StoreError("the amount is beyond " + std::to_string(kMaxAmount / 1000) + " credits");
  }
}

}  // namespace store
