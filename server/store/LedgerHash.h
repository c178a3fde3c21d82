// The ledger's hash chain: each entry's SHA-256 covers its fields and the hash of the entry
// before it, so no entry can be changed, removed or slipped in without the chain showing it.
#pragma once

#include <string>

#include "server/store/StoreTypes.h"

namespace store {

// The prevHash of the first entry: 64 zeros.
extern const char kLedgerGenesisHash[];

// The bytes an entry's hash is taken over: a version tag, then each field (id, user name,
// service, kind, amount, balance after, who, at, request id, previous hash) as its length in
// 8 bytes big-endian followed by its bytes, numbers as decimal text. The lengths keep it
// unambiguous: no two different entries give the same bytes.
std::string ledgerHashInput(const LedgerEntry& entry);
// SHA-256 of ledgerHashInput(entry), as 64 lowercase hexadecimal digits.
std::string ledgerHash(const LedgerEntry& entry);

}  // namespace store
