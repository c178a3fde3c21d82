// The SQL store's ledger: appending a chained entry with each credit change, reading it back,
// and verifying the chain against the credits.
#include <ctime>

#include "server/store/LedgerHash.h"
#include "server/store/LedgerVerifier.h"
#include "server/store/StoreChecks.h"
#include "server/store/sql/SqlAccountStore.h"

namespace store {
namespace {

// The column order here is the index order entryFrom reads, from id at 0 to hash at 10.
const char kLedgerColumns[] =
    "SELECT id, account, service, kind, amount, balance_after, who, at, request_id, prev_hash, "
    "hash FROM ledger ";

LedgerEntry entryFrom(SqlQuery& row) {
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

// Builds the next chained entry without writing it: the sum is checked for overflow first, then
// the tail is taken under the ledger's lock.
LedgerEntry SqlAccountStore::nextEntry(const std::string& userName, int service, LedgerKind kind,
                                       Thousandths before, Thousandths amount,
                                       const std::string& who, const std::string& requestId) {
  LedgerEntry entry;
  if (__builtin_add_overflow(before, amount, &entry.balanceAfter)) {
    throw StoreError("the credit of account " + shown(userName) + " would be out of range");
  }
  lockLedger();
  // The tail is read once per transaction; an empty ledger starts the chain at id 0 with the
  // genesis hash, so its first entry gets id 1.
  if (!_tailKnown) {
    SqlQuery last(*_db, "SELECT id, hash FROM ledger ORDER BY id DESC LIMIT 1");
    if (last.step()) {
      rememberTail(last.integer(0), last.text(1));
    } else {
      rememberTail(0, kLedgerGenesisHash);
    }
  }
  // E.g. a tail with id 41 gives id 42, with the tail's hash as prevHash.
  entry.id = _tailId + 1;
  entry.prevHash = _tailHash;
  entry.userName = userName;
  entry.service = service;
  entry.kind = kind;
  entry.amount = amount;
  entry.who = who;
  entry.at = static_cast<UnixTime>(std::time(nullptr));
  entry.requestId = requestId;
  // Hashed last, once every other field is set, so the hash is computed from the final values.
  entry.hash = ledgerHash(entry);
  return entry;
}

void SqlAccountStore::rememberTail(std::int64_t id, const std::string& hash) {
  // Only what was read under the ledger's lock: no other writer appends after it before this
  // transaction ends.
  if (_tailKnown || _ledgerLockDepth < 0) return;
  _tailId = id;
  _tailHash = hash;
  _tailKnown = true;
}

void SqlAccountStore::addEntryStatements(const LedgerEntry& entry,
                                         std::vector<SqlStatementText>* batch) {
  // The credit update and the ledger insert are only collected here; take() moves each statement
  // and its parameters out of the temporary query.
  batch->push_back(SqlQuery(*_db, "UPDATE credits SET credit = ? WHERE account = ? AND service = ?")
                       .bind(1, entry.balanceAfter)
                       .bind(2, entry.userName)
                       .bind(3, entry.service)
                       .take());
  batch->push_back(
      SqlQuery(*_db,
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
          .take());
}

// A failed batch forgets the tail, so the next entry rereads it from the database; a successful
// one moves the remembered tail to this entry without a read.
void SqlAccountStore::runEntryBatch(const LedgerEntry& entry,
                                    const std::vector<SqlStatementText>& batch) {
  try {
    _db->runBatch(batch);
  } catch (...) {
    _tailKnown = false;
    throw;
  }
  _tailId = entry.id;
  _tailHash = entry.hash;
}

std::vector<LedgerEntry> SqlAccountStore::ledger(const std::string& userName) {
  std::vector<LedgerEntry> entries;
  // Entries of one account in id order; an unknown account gives an empty list.
  SqlQuery query(*_db, std::string(kLedgerColumns) + "WHERE account = ? ORDER BY id");
  query.bind(1, userName);
  while (query.step()) entries.push_back(entryFrom(query));
  return entries;
}

std::int64_t SqlAccountStore::ledgerSize() {
  SqlQuery query(*_db, "SELECT count(*) FROM ledger");
  query.step();
  return query.integer(0);
}

VerifyResult SqlAccountStore::verify() {
  // One snapshot: the chain and the credits are read as of one moment, also while servers write.
  // Inside a transaction, the ledger's lock keeps every other writer out until it ends.
  const bool ownRead = !_inPass && _depth == 0;
  // ownRead opens a snapshot transaction that this method alone ends, by commit after the reads or
  // rollback on any exception; otherwise the reads run in the caller's transaction, which is left
  // to the caller.
  if (ownRead) {
    _db->beginSnapshot("verifying the ledger");
  } else {
    lockLedger();
  }
  try {
    LedgerVerifier verifier;
    {
      SqlQuery query(*_db, std::string(kLedgerColumns) + "ORDER BY id");
      // Reading stops at the first entry for which addEntry returns false, leaving the rest
      // unread; the credits below stop the same way.
      while (query.step() && verifier.addEntry(entryFrom(query))) {
      }
    }
    {
      SqlQuery query(*_db,
                     "SELECT account, service, credit FROM credits ORDER BY account, service");
      while (query.step() && verifier.addCredit(query.text(0), static_cast<int>(query.integer(1)),
                                                query.integer(2))) {
      }
    }
    // The own snapshot is committed before the verifier's result is built.
    if (ownRead) _db->commit("verifying the ledger");
    return verifier.finish();
  } catch (...) {
    if (ownRead) _db->rollbackQuietly();
    throw;
  }
}

}  // namespace store
