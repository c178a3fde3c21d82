// The PostgreSQL store's ledger: appending a chained entry with each credit change, reading it
// back, and verifying the chain against the credits.
#include <ctime>

#include "server/store/LedgerHash.h"
#include "server/store/LedgerVerifier.h"
#include "server/store/StoreChecks.h"
#include "server/store/postgresql/PostgresAccountStore.h"

namespace store {
namespace {

// The column order is fixed: entryFrom reads these by index 0 to 10, and the trailing space lets
// callers append WHERE or ORDER BY.
const char kLedgerColumns[] =
    "SELECT id, account, service, kind, amount, balance_after, who, at, request_id, prev_hash, "
    "hash FROM ledger ";

// Expects the current row of a query built on kLedgerColumns.
LedgerEntry entryFrom(PgQuery& row) {
  LedgerEntry entry;
  entry.id = row.integer(0);
  entry.userName = row.text(1);
  entry.service = static_cast<int>(row.integer(2));
  // An unknown kind is left as a top-up: its hash then fails, which verify reports.
  fromText(row.text(3), &entry.kind);
  entry.amount = row.integer(4);
  entry.balanceAfter = row.integer(5);
  entry.who = row.text(6);
  entry.at = row.integer(7);
  entry.requestId = row.text(8);
  entry.prevHash = row.text(9);
  entry.hash = row.text(10);
  return entry;
}

}  // namespace

// Computes the new balance, writes it, then chains the entry to the ledger's newest row by id and
// inserts it, all through the caller's connection.
LedgerEntry PostgresAccountStore::changeCredit(const std::string& userName, int service,
                                               LedgerKind kind, Thousandths amount,
                                               const std::string& who,
                                               const std::string& requestId) {
  const Thousandths before = creditOn(userName, service);
  LedgerEntry entry;
  // An overflow throws before anything is written; for example, a credit of INT64_MAX - 5 plus an
  // amount of 10 fails here.
  if (__builtin_add_overflow(before, amount, &entry.balanceAfter)) {
    throw StoreError("the credit of account " + shown(userName) + " would be out of range");
  }
  PgQuery(_db, "UPDATE credits SET credit = $1 WHERE account = $2 AND service = $3")
      .bind(1, entry.balanceAfter)
      .bind(2, userName)
      .bind(3, service)
      .run();
  {
    // If the newest row has id 41, the entry gets id 42 and that row's hash as prevHash. An empty
    // ledger starts at id 1 with the genesis hash.
    PgQuery last(_db, "SELECT id, hash FROM ledger ORDER BY id DESC LIMIT 1");
    if (last.step()) {
      entry.id = last.integer(0) + 1;
      entry.prevHash = last.text(1);
    } else {
      entry.id = 1;
      entry.prevHash = kLedgerGenesisHash;
    }
  }
  entry.userName = userName;
  entry.service = service;
  entry.kind = kind;
  entry.amount = amount;
  entry.who = who;
  entry.at = static_cast<UnixTime>(std::time(nullptr));
  entry.requestId = requestId;
  // The hash is computed last, once every field is set, so the stored hash matches what verify
  // recomputes from the row.
  entry.hash = ledgerHash(entry);
  PgQuery(_db,
          "INSERT INTO ledger (id, account, service, kind, amount, balance_after, who, at, "
          "request_id, prev_hash, hash) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)")
      .bind(1, entry.id)
      .bind(2, entry.userName)
      .bind(3, entry.service)
      .bind(4, std::string(toText(entry.kind)))
      .bind(5, entry.amount)
      .bind(6, entry.balanceAfter)
      .bind(7, entry.who)
      .bind(8, entry.at)
      .bind(9, entry.requestId)
      .bind(10, entry.prevHash)
      .bind(11, entry.hash)
      .run();
  return entry;
}

std::vector<LedgerEntry> PostgresAccountStore::ledger(const std::string& userName) {
  std::vector<LedgerEntry> entries;
  // Ordered by id, so the account's entries come back in chain order.
  PgQuery query(_db, std::string(kLedgerColumns) + "WHERE account = $1 ORDER BY id");
  query.bind(1, userName);
  while (query.step()) entries.push_back(entryFrom(query));
  return entries;
}

std::int64_t PostgresAccountStore::ledgerSize() {
  PgQuery query(_db, "SELECT count(*) FROM ledger");
  // count(*) always yields one row, so step's result needs no check.
  query.step();
  return query.integer(0);
}

VerifyResult PostgresAccountStore::verify() {
  // One snapshot: the chain and the credits are read as of one moment, also while servers write.
  // Inside a transaction, the chain's lock keeps every other writer out until it ends.
  const bool ownRead = !_db.inTransaction();
  if (ownRead) {
    _db.begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  } else {
    lockChain();
  }
  try {
    LedgerVerifier verifier;
    {
      PgQuery query(_db, std::string(kLedgerColumns) + "ORDER BY id");
      // Reading stops early once addEntry returns false; finish then gives the result.
      while (query.step() && verifier.addEntry(entryFrom(query))) {
      }
    }
    {
      PgQuery query(_db, "SELECT account, service, credit FROM credits ORDER BY account, service");
      while (query.step() && verifier.addCredit(query.text(0), static_cast<int>(query.integer(1)),
                                                query.integer(2))) {
      }
    }
    // The snapshot is ended before finish, since it only read.
    if (ownRead) _db.commit("verifying the ledger");
    return verifier.finish();
  } catch (...) {
    // Only a transaction verify opened itself is rolled back; the caller's own transaction is left
    // to the caller.
    if (ownRead) _db.rollbackQuietly();
    throw;
  }
}

}  // namespace store
