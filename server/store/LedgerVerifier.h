// The check behind AccountStore::verify, the same for every backend: the backend reads the
// ledger in id order and the credits, this says whether they agree and where they first do not.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "server/store/StoreTypes.h"

namespace store {

class LedgerVerifier {
public:
  // Each entry, in id order. False once something is wrong (later calls then do nothing).
  bool addEntry(const LedgerEntry& entry);
  // After every entry: each credit as the accounts hold it.
  bool addCredit(const std::string& userName, int service, Thousandths credit);
  // After every credit: the verdict.
  VerifyResult finish();

private:
  bool fail(std::int64_t entry, const std::string& why);

  struct Balance {
    Thousandths balance = 0;
    std::int64_t lastEntry = 0;
    bool creditSeen = false;
  };
  std::map<std::pair<std::string, int>, Balance> _balances;
  std::string _lastHash;
  std::int64_t _entries = 0;
  VerifyResult _result;
  bool _broken = false;
};

}  // namespace store
