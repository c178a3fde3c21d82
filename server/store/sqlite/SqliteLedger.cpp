// The SQLite store's ledger: appending a chained entry with each credit change, reading it back,
// and verifying the chain against the credits.
#include <ctime>

#include "server/store/LedgerHash.h"
#include "server/store/LedgerVerifier.h"
#include "server/store/StoreChecks.h"
#include "server/store/sqlite/SqliteAccountStore.h"

namespace store {
namespace {

const char kLedgerColumns[] =
    "SELECT id, account, service, kind, amount, balance_after, who, at, request_id, prev_hash, "
    "hash FROM ledger ";

LedgerEntry entryFrom(Query& row) {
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

// Computes the new balance, writes it to the credits row, then appends a ledger entry chained to
// the newest one, so the credit and its entry change together. For example, a balance of 5000 and
// an amount of -1200 give balanceAfter 3800. The ledger's UNIQUE request_id makes the insert fail
// when a request id is used twice.
LedgerEntry SqliteAccountStore::changeCredit(const std::string& userName, int service,
                                             LedgerKind kind, Thousandths amount,
                                             const std::string& who, const std::string& requestId) {
  const Thousandths before = creditOn(userName, service);
  LedgerEntry entry;
  // __builtin_add_overflow stores the sum in balanceAfter and returns true on overflow; nothing
  // has been written yet, so the throw leaves the database as it was.
  if (__builtin_add_overflow(before, amount, &entry.balanceAfter)) {
    throw StoreError("the credit of account " + shown(userName) + " would be out of range");
  }
  Query(_db, "UPDATE credits SET credit = ? WHERE account = ? AND service = ?")
      .bind(1, entry.balanceAfter)
      .bind(2, userName)
      .bind(3, service)
      .run();
  {
    // The block ends this read of the ledger before the insert into the same table below.
    Query last(_db, "SELECT id, hash FROM ledger ORDER BY id DESC LIMIT 1");
    if (last.step()) {
      // The id is chosen here, one past the newest entry, so the entry has its id and its
      // predecessor's hash before its own hash is computed.
      entry.id = last.integer(0) + 1;
      entry.prevHash = last.text(1);
    } else {
      entry.id = 1;
      // The first entry of an empty ledger chains to kLedgerGenesisHash.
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
  // The hash is computed only after every other field is set, prevHash included, so each entry's
  // hash depends on the entry before it.
  entry.hash = ledgerHash(entry);
  Query(_db,
        "INSERT INTO ledger (id, account, service, kind, amount, balance_after, who, at, "
        "request_id, prev_hash, hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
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

// Entries of one account in id order, which is the order they were appended; an unknown account
// gives an empty vector.
std::vector<LedgerEntry> SqliteAccountStore::ledger(const std::string& userName) {
  std::vector<LedgerEntry> entries;
  Query query(_db, (std::string(kLedgerColumns) + "WHERE account = ? ORDER BY id").c_str());
  query.bind(1, userName);
  while (query.step()) entries.push_back(entryFrom(query));
  return entries;
}

// count(*) always yields exactly one row, so the result of step is not checked.
std::int64_t SqliteAccountStore::ledgerSize() {
  Query query(_db, "SELECT count(*) FROM ledger");
  query.step();
  return query.integer(0);
}

// Every entry goes to the verifier, then every credit; a false answer from addEntry or addCredit
// stops that loop early, and finish gives the verdict.
VerifyResult SqliteAccountStore::verify() {
  // One read transaction: the chain and the credits are read as of one moment, also while the
  // server writes.
  const bool ownRead = !_db.inTransaction();
  // Inside a caller's transaction the reads join it; otherwise a plain BEGIN opens a read of its
  // own.
  if (ownRead) _db.exec("BEGIN", "verifying the ledger");
  try {
    LedgerVerifier verifier;
    {
      Query query(_db, (std::string(kLedgerColumns) + "ORDER BY id").c_str());
      while (query.step() && verifier.addEntry(entryFrom(query))) {
      }
    }
    {
      Query query(_db, "SELECT account, service, credit FROM credits ORDER BY account, service");
      while (query.step() && verifier.addCredit(query.text(0), static_cast<int>(query.integer(1)),
                                                query.integer(2))) {
      }
    }
    // The read ends before finish, which works only on what the verifier has gathered.
    if (ownRead) _db.exec("COMMIT", "verifying the ledger");
    return verifier.finish();
  } catch (...) {
    // The rollback goes through sqlite3_exec and ignores its result, so the exception being
    // handled is the one rethrown.
    if (ownRead && _db.inTransaction()) {
      sqlite3_exec(_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw;
  }
}

}  // namespace store
