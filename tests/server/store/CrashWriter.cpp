// The crash tests' writer, its acknowledgements, and the checks of what they promise.
#include "CrashWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

namespace {

const char kAccount[] = "1000000042";
constexpr store::Thousandths kStartCredit = 10000;
constexpr store::Thousandths kTopUp = 1000;
constexpr store::Thousandths kStep = 7;

}  // namespace

std::string seedCrashAccount(store::AccountStore& db) {
  db.addStation({"station-1", "hash-1", 0, ""});
  db.putPlan({7, {{1, 200}, {2, 100}}});
  db.addAccount(kAccount, 7);
  db.topUp(kAccount, 1, kStartCredit, "start", "ann");
  return db.openSession("station-1", kAccount, 1);
}

void writeUntilKilled(const std::string& location, const std::string& session, int fd) {
  try {
    const auto db = store::openStore(location);
    for (long i = 1;; ++i) {
      db->beginPass();
      db->book(session, 1, i * kStep, "station-1");
      const bool topUp = i % 5 == 0;
      if (topUp) db->topUp(kAccount, 2, kTopUp, "crash-" + std::to_string(i), "ann");
      db->commitPass();
      char line[64];
      const int size = std::snprintf(line, sizeof line, "%ld %d\n", i, topUp ? 1 : 0);
      if (write(fd, line, static_cast<std::size_t>(size)) != size) _exit(3);
    }
  } catch (const std::exception& error) {
    const std::string message = std::string("writer failed: ") + error.what() + "\n";
    if (write(fd, message.data(), message.size()) < 0) _exit(2);
    _exit(1);
  }
}

Acknowledged readAcknowledged(std::FILE* acks, long most) {
  Acknowledged read;
  char line[512];
  while (read.lines < most && std::fgets(line, sizeof line, acks)) {
    long i = 0;
    int topUp = 0;
    if (std::sscanf(line, "%ld %d", &i, &topUp) != 2) {
      read.failure = line;
      break;
    }
    ++read.lines;
    read.lastBooking = i;
    if (topUp) read.topUps.insert(i);
  }
  return read;
}

void expectAcknowledgedKept(store::AccountStore& db, const std::string& session,
                            const Acknowledged& acknowledged) {
  const store::VerifyResult verified = db.verify();
  EXPECT_TRUE(verified.intact) << verified.why;
  // Every acknowledged booking is there; the writer may have committed a few more before it died.
  const store::Thousandths booked = db.booked(session, 1);
  EXPECT_GE(booked, acknowledged.lastBooking * kStep);
  EXPECT_EQ(booked % kStep, 0);
  const auto account = db.findAccount(kAccount);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->subscriptions[0].credit, kStartCredit - booked);
  // Every acknowledged top-up is there, and each once.
  for (long i : acknowledged.topUps) {
    EXPECT_TRUE(db.topUp(kAccount, 2, kTopUp, "crash-" + std::to_string(i), "ann").repeated);
  }
  long topUpsInLedger = 0;
  for (const store::LedgerEntry& entry : db.ledger(kAccount)) {
    if (entry.kind == store::LedgerKind::TopUp && entry.service == 2) ++topUpsInLedger;
  }
  EXPECT_GE(topUpsInLedger, static_cast<long>(acknowledged.topUps.size()));
  EXPECT_EQ(account->subscriptions[1].credit, topUpsInLedger * kTopUp);
  // One booking entry per booked step: none twice.
  EXPECT_EQ(db.ledgerSize(), 1 + booked / kStep + topUpsInLedger);
}
