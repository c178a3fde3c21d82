// Durability: a writer killed with SIGKILL in the middle of a stream of bookings and top-ups
// has lost none that it saw committed, and has booked none twice.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "StoreBackends.h"

namespace {

const char kAccount[] = "1000000042";
constexpr store::Thousandths kStartCredit = 10000;
constexpr store::Thousandths kTopUp = 1000;
constexpr store::Thousandths kStep = 7;
// Acknowledgements read before the writer is killed; it keeps writing meanwhile.
constexpr std::size_t kAcknowledgedBeforeKill = 300;

// The writer: one booking per pass, a top-up every fifth, each acknowledged on fd once
// committed. Runs until killed.
[[noreturn]] void writeUntilKilled(const std::string& spec, const std::string& session, int fd) {
  try {
    const auto db = store::openStore(spec);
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

}  // namespace

class Crash : public StoreTest {};
INSTANTIATE_FOR_EVERY_BACKEND(Crash);

TEST_P(Crash, AKilledWriterLosesNothingItAcknowledgedAndBooksNothingTwice) {
  store().addStation({"station-1", "hash-1", 0, ""});
  store().putPlan({7, {{1, 200}, {2, 100}}});
  store().addAccount(kAccount, 7);
  store().topUp(kAccount, 1, kStartCredit, "start", "ann");
  const std::string session = store().openSession("station-1", kAccount, 1);
  close();

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    writeUntilKilled(spec(), session, fds[1]);
  }
  ::close(fds[1]);
  FILE* acks = fdopen(fds[0], "r");
  ASSERT_NE(acks, nullptr);
  std::vector<std::string> lines;
  char line[512];
  while (lines.size() < kAcknowledgedBeforeKill && std::fgets(line, sizeof line, acks)) {
    lines.emplace_back(line);
  }
  // Killed before anything is checked, so a failed check never leaves it running.
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::fclose(acks);
  ASSERT_TRUE(WIFSIGNALED(status)) << (lines.empty() ? "" : lines.back());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kAcknowledgedBeforeKill));
  long lastBooking = 0;
  std::set<long> topUps;
  for (const std::string& acknowledged : lines) {
    long i = 0;
    int topUp = 0;
    ASSERT_EQ(std::sscanf(acknowledged.c_str(), "%ld %d", &i, &topUp), 2) << acknowledged;
    lastBooking = i;
    if (topUp) topUps.insert(i);
  }

  reopen();
  const store::VerifyResult verified = store().verify();
  EXPECT_TRUE(verified.intact) << verified.why;
  // Every acknowledged booking is there; the writer may have committed a few more before it died.
  const store::Thousandths booked = store().booked(session, 1);
  EXPECT_GE(booked, lastBooking * kStep);
  EXPECT_EQ(booked % kStep, 0);
  const auto account = store().findAccount(kAccount);
  EXPECT_EQ(account->subscriptions[0].credit, kStartCredit - booked);
  // Every acknowledged top-up is there, and each once.
  for (long i : topUps) {
    EXPECT_TRUE(store().topUp(kAccount, 2, kTopUp, "crash-" + std::to_string(i), "ann").repeated);
  }
  long topUpsInLedger = 0;
  for (const store::LedgerEntry& entry : store().ledger(kAccount)) {
    if (entry.kind == store::LedgerKind::TopUp && entry.service == 2) ++topUpsInLedger;
  }
  EXPECT_GE(topUpsInLedger, static_cast<long>(topUps.size()));
  EXPECT_EQ(account->subscriptions[1].credit, topUpsInLedger * kTopUp);
  // One booking entry per booked step: none twice.
  EXPECT_EQ(store().ledgerSize(), 1 + booked / kStep + topUpsInLedger);
}
