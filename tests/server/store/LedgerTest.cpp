// The ledger's chain: every backend writes one that verifies, and the verifier finds each kind of
// change in a chain built in memory (the SQLite tests make the same changes in a real database).
#include <functional>
#include <vector>

#include "StoreBackends.h"

#include "server/store/LedgerHash.h"
#include "server/store/LedgerVerifier.h"

using store::LedgerEntry;
using store::LedgerKind;

class Ledger : public StoreTest {};
INSTANTIATE_FOR_EVERY_BACKEND(Ledger);

TEST_P(Ledger, EveryCreditChangeIsAChainedEntryAndTheChainVerifies) {
  addBasicAccount();
  const std::string session = store().openSession("station-1", "1000000042", 1);
  store().book(session, 1, 400, "station-1");
  store().correct("1000000042", 2, -1000, "fix", "boss");
  store().book(session, 1, 900, "station-1");
  const auto entries = store().ledger("1000000042");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].prevHash, store::kLedgerGenesisHash);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(entries[i].hash, store::ledgerHash(entries[i]));
    if (i > 0) {
      EXPECT_EQ(entries[i].prevHash, entries[i - 1].hash);
    }
  }
  EXPECT_EQ(entries[4].amount, -500);
  EXPECT_EQ(entries[4].balanceAfter, 9100);
  const store::VerifyResult verified = store().verify();
  EXPECT_TRUE(verified.intact) << verified.why;
  EXPECT_EQ(verified.entries, 5);
  EXPECT_EQ(verified.brokenEntry, 0);
  EXPECT_TRUE(store().ledger("1000000099").empty());
}

namespace {

// A valid chain of four entries on two credits: A/1 +1000, A/1 -300, B/1 +500, A/1 -200.
std::vector<LedgerEntry> validChain() {
  const struct {
    const char* account;
    LedgerKind kind;
    store::Thousandths amount;
  } kRows[] = {{"A", LedgerKind::TopUp, 1000},
               {"A", LedgerKind::Booking, -300},
               {"B", LedgerKind::TopUp, 500},
               {"A", LedgerKind::Booking, -200}};
  std::vector<LedgerEntry> chain;
  store::Thousandths balanceA = 0, balanceB = 0;
  for (const auto& row : kRows) {
    LedgerEntry entry;
    entry.id = static_cast<std::int64_t>(chain.size() + 1);
    entry.userName = row.account;
    entry.service = 1;
    entry.kind = row.kind;
    entry.amount = row.amount;
    store::Thousandths& balance = row.account[0] == 'A' ? balanceA : balanceB;
    balance += row.amount;
    entry.balanceAfter = balance;
    entry.who = "ann";
    entry.at = 100 + entry.id;
    entry.requestId = "r" + std::to_string(entry.id);
    entry.prevHash = chain.empty() ? store::kLedgerGenesisHash : chain.back().hash;
    entry.hash = store::ledgerHash(entry);
    chain.push_back(entry);
  }
  return chain;
}

// Hashes the chain again from entry `from` on, as someone covering a change would.
void rehashFrom(std::vector<LedgerEntry>& chain, std::size_t from) {
  for (std::size_t i = from; i < chain.size(); ++i) {
    chain[i].prevHash = i == 0 ? store::kLedgerGenesisHash : chain[i - 1].hash;
    chain[i].hash = store::ledgerHash(chain[i]);
  }
}

store::VerifyResult verifyChain(const std::vector<LedgerEntry>& chain,
                                store::Thousandths creditA = 500,
                                store::Thousandths creditB = 500) {
  store::LedgerVerifier verifier;
  for (const LedgerEntry& entry : chain) {
    if (!verifier.addEntry(entry)) break;
  }
  verifier.addCredit("A", 1, creditA);
  verifier.addCredit("B", 1, creditB);
  return verifier.finish();
}

}  // namespace

TEST(LedgerVerifier, FindsEveryKindOfChangeAndNamesTheEntry) {
  ASSERT_TRUE(verifyChain(validChain()).intact);
  const struct {
    const char* what;
    std::function<void(std::vector<LedgerEntry>&)> change;
    store::Thousandths creditA;
    std::int64_t brokenEntry;
  } kCases[] = {
      {"changed amount", [](auto& c) { c[1].amount = -30; }, 500, 2},
      {"changed balance", [](auto& c) { c[1].balanceAfter = 900; }, 500, 2},
      {"changed request id", [](auto& c) { c[2].requestId = "r9"; }, 500, 3},
      {"changed who", [](auto& c) { c[0].who = "bob"; }, 500, 1},
      {"deleted entry", [](auto& c) { c.erase(c.begin() + 1); }, 500, 3},
      {"inserted entry",
       [](auto& c) {
         LedgerEntry extra = c[2];
         extra.id = 5;
         extra.prevHash = c[3].hash;
         extra.hash = store::ledgerHash(extra);
         c.push_back(extra);
       },
       500, 5},
      {"changed amount, chain hashed again",
       [](auto& c) {
         c[1].amount = -30;
         rehashFrom(c, 1);
       },
       500, 2},
      {"deleted last entry, chain still linked", [](auto& c) { c.pop_back(); }, 500, 2},
      {"credit changed without an entry", [](auto&) {}, 1500, 4},
      {"booking with a positive amount",
       [](auto& c) {
         c[1].amount = 300;
         c[1].balanceAfter = 1300;
         rehashFrom(c, 1);
       },
       500, 2},
  };
  for (const auto& c : kCases) {
    std::vector<LedgerEntry> chain = validChain();
    c.change(chain);
    const store::VerifyResult result = verifyChain(chain, c.creditA);
    EXPECT_FALSE(result.intact) << c.what;
    EXPECT_EQ(result.brokenEntry, c.brokenEntry) << c.what << ": " << result.why;
    EXPECT_FALSE(result.why.empty()) << c.what;
  }
}

TEST(LedgerVerifier, ACreditInTheLedgerThatNoAccountHoldsIsFound) {
  store::LedgerVerifier verifier;
  for (const LedgerEntry& entry : validChain()) ASSERT_TRUE(verifier.addEntry(entry));
  verifier.addCredit("A", 1, 500);
  const store::VerifyResult result = verifier.finish();
  EXPECT_FALSE(result.intact);
  EXPECT_EQ(result.brokenEntry, 3);
}

TEST(LedgerHash, TheEncodingKeepsFieldsApart) {
  const LedgerEntry a = validChain()[0];
  LedgerEntry b = a;
  // The same bytes in all, one moved from one field into the next: concatenated they are equal.
  ASSERT_EQ(a.requestId + a.prevHash, a.requestId + a.prevHash.substr(0, 1) + a.prevHash.substr(1));
  b.requestId = a.requestId + a.prevHash.substr(0, 1);
  b.prevHash = a.prevHash.substr(1);
  EXPECT_NE(store::ledgerHash(a), store::ledgerHash(b));
  EXPECT_EQ(store::ledgerHash(a).size(), 64u);
}
