// The data a demonstration server starts with: the catalogue of the shipped agent, plan 3, the
// account 1000000025 with its four credits, and the four reserved accounts in their states.
#pragma once

#include "server/store/AccountStore.h"

namespace store {

// Writes the demonstration data in one transaction (the credits as top-ups by "seed", so the
// ledger accounts for them). StoreError when any of it exists already.
void seedDemo(AccountStore& store);

}  // namespace store
