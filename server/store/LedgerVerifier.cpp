// Walks the chain: ids, links, hashes, running balances, then the credits against them.
#include "server/store/LedgerVerifier.h"

#include "server/store/Amounts.h"
#include "server/store/LedgerHash.h"
#include "server/store/StoreChecks.h"

namespace store {

// Only the first failure is kept: every public method returns early once _broken is set, so
// brokenEntry and why are never overwritten. It returns false so callers can write return
// fail(...).
bool LedgerVerifier::fail(std::int64_t entry, const std::string& why) {
  _broken = true;
  _result.brokenEntry = entry;
  _result.why = why;
  return false;
}

bool LedgerVerifier::addEntry(const LedgerEntry& entry) {
  if (_broken) return false;
  // Ids must run 1, 2, 3 without gaps. After 4 accepted entries the next must be 5: an id of 7
  // reports entries from 5 missing, and an id of 3 reports it as out of order after entry 4.
  const std::int64_t expected = _entries + 1;
  const std::string at = "entry " + std::to_string(entry.id) + ": ";
  if (entry.id != expected) {
    return fail(
        entry.id,
        at + (entry.id > expected ? "entries from " + std::to_string(expected) + " are missing"
                                  : "comes out of order after entry " + std::to_string(_entries)));
  }
  // The first entry must chain to the genesis hash. Every later one must chain to the hash of the
  // entry accepted just before it.
  const std::string& previous = _entries == 0 ? std::string(kLedgerGenesisHash) : _lastHash;
  if (entry.prevHash != previous) {
    return fail(entry.id, at + "does not chain to the entry before it (an entry was removed, "
                               "inserted or changed)");
  }
  // The hash is recomputed from the fields, so an edited amount or name is caught here even when
  // prevHash still links correctly.
  if (ledgerHash(entry) != entry.hash) {
    return fail(entry.id, at + "its contents do not match its hash (changed after it was written)");
  }
  // A top-up must add credit and a booking must take it. A correction may go either way but may
  // not be 0.
  const bool signOk = entry.kind == LedgerKind::TopUp     ? entry.amount > 0
                      : entry.kind == LedgerKind::Booking ? entry.amount < 0
                                                          : entry.amount != 0;
  if (!signOk) {
    return fail(entry.id, at + "a " + toText(entry.kind) + " of " + creditText(entry.amount));
  }
  // operator[] starts an unseen (user, service) pair at balance 0, so the pair's first entry must
  // have balanceAfter equal to its amount.
  Balance& balance = _balances[{entry.userName, entry.service}];
  Thousandths sum = 0;
  // A tampered amount may be anything: the sum is checked, never left to overflow.
  if (__builtin_add_overflow(balance.balance, entry.amount, &sum) || sum != entry.balanceAfter) {
    return fail(entry.id, at + "balance " + creditText(entry.balanceAfter) +
                              " is not the balance before it, " + creditText(balance.balance) +
                              ", plus its amount " + creditText(entry.amount));
  }
  balance.balance = entry.balanceAfter;
  balance.lastEntry = entry.id;
  _lastHash = entry.hash;
  ++_entries;
  return true;
}

// Called after all entries. A credit for a pair the ledger never touched must be 0; if it is not,
// brokenEntry is 0, since no entry applies.
bool LedgerVerifier::addCredit(const std::string& userName, int service, Thousandths credit) {
  if (_broken) return false;
  const auto found = _balances.find({userName, service});
  const Thousandths expected = found == _balances.end() ? 0 : found->second.balance;
  if (credit != expected) {
    const std::int64_t entry = found == _balances.end() ? 0 : found->second.lastEntry;
    return fail(entry, "account " + shown(userName) + ", service " + std::to_string(service) +
                           ": credit " + creditText(credit) + " but the ledger gives " +
                           creditText(expected));
  }
  // Marks the pair as matched by a stored credit, which finish checks for every pair the ledger
  // holds.
  if (found != _balances.end()) found->second.creditSeen = true;
  return true;
}

VerifyResult LedgerVerifier::finish() {
  if (!_broken) {
    // A ledger pair that addCredit never reported fails. The map is ordered by user name, then
    // service, so the first such pair in that order is the one named.
    for (const auto& [key, balance] : _balances) {
      if (!balance.creditSeen) {
        fail(balance.lastEntry, "account " + shown(key.first) + ", service " +
                                    std::to_string(key.second) +
                                    ": in the ledger but the account holds no such credit");
        break;
      }
    }
  }
  _result.intact = !_broken;
  _result.entries = _entries;
  return _result;
}

}  // namespace store
