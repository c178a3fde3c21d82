// The texts of the store's enums, as the database stores them and operators read them.
#include "server/store/StoreTypes.h"

#include <iterator>

namespace store {
namespace {

// Linear search in which index i becomes enum value i. Each table must therefore list its texts in
// the enum's declared order. *out is written only on a match.
template <typename Enum, std::size_t N>
bool lookUp(const char* const (&texts)[N], const std::string& text, Enum* out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == texts[i]) {
      *out = static_cast<Enum>(i);
      return true;
    }
  }
  return false;
}

// In the order of each enum's values.
const char* const kAccountStates[] = {"active", "suspended", "not activated"};
// Each table has as many texts as its enum has values; adding an enum value needs its text here at
// the same position.
const char* const kRoles[] = {"admin", "cashier"};
const char* const kLedgerKinds[] = {"top-up", "booking", "correction"};
const char* const kEventKinds[] = {"refused", "terminated", "exhausted", "notice"};

}  // namespace

// The enum's underlying value is the index: AccountState::Suspended is 1, giving "suspended".
const char* toText(AccountState state) { return kAccountStates[static_cast<int>(state)]; }
const char* toText(Role role) { return kRoles[static_cast<int>(role)]; }
const char* toText(LedgerKind kind) { return kLedgerKinds[static_cast<int>(kind)]; }
const char* toText(EventKind kind) { return kEventKinds[static_cast<int>(kind)]; }

// The comparison is exact and case-sensitive: "Active" or "active " names no state, and the result
// is false.
bool fromText(const std::string& text, AccountState* out) {
  return lookUp(kAccountStates, text, out);
}
bool fromText(const std::string& text, Role* out) { return lookUp(kRoles, text, out); }
bool fromText(const std::string& text, LedgerKind* out) { return lookUp(kLedgerKinds, text, out); }
bool fromText(const std::string& text, EventKind* out) { return lookUp(kEventKinds, text, out); }

}  // namespace store
