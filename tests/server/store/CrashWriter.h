// The writer of the crash tests and the checks after it: a stream of passes, each acknowledged
// once committed, and what must be in the store for every acknowledgement read.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "server/store/AccountStore.h"

// Adds station-1, plan 7 and the account with its starting credit, and opens the session the
// writer books on; returns its id.
std::string seedCrashAccount(store::AccountStore& db);

// The writer (in a child process): one booking per pass, a top-up every fifth, each
// acknowledged on fd as "N T" once committed (T: 1 with a top-up). Runs until killed; when a
// store call fails it writes "writer failed: WHY" and exits with 1.
[[noreturn]] void writeUntilKilled(const std::string& location, const std::string& session, int fd);

struct Acknowledged {
  long lastBooking = 0;   // the N of the last acknowledgement
  std::set<long> topUps;  // the N of each acknowledged top-up
  long lines = 0;         // acknowledgements read
  std::string failure;    // the writer's "writer failed" line, if it wrote one
};

// Reads acknowledgements from acks until it has `most` of them or the writer closes it.
Acknowledged readAcknowledged(std::FILE* acks, long most);

// Every acknowledged booking and top-up is in the store, none twice, and the ledger verifies.
void expectAcknowledgedKept(store::AccountStore& db, const std::string& session,
                            const Acknowledged& acknowledged);
