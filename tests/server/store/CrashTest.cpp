// Durability: a writer killed with SIGKILL in the middle of a stream of bookings and top-ups
// has lost none that it saw committed, and has booked none twice.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "CrashWriter.h"
#include "StoreBackends.h"

namespace {

// Acknowledgements read before the writer is killed; it keeps writing meanwhile.
constexpr long kAcknowledgedBeforeKill = 300;

}  // namespace

class Crash : public StoreTest {};
INSTANTIATE_FOR_EVERY_BACKEND(Crash);

TEST_P(Crash, AKilledWriterLosesNothingItAcknowledgedAndBooksNothingTwice) {
  const std::string session = seedCrashAccount(store());
  close();

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    writeUntilKilled(location(), session, fds[1]);
  }
  ::close(fds[1]);
  FILE* acks = fdopen(fds[0], "r");
  ASSERT_NE(acks, nullptr);
  const Acknowledged acknowledged = readAcknowledged(acks, kAcknowledgedBeforeKill);
  // Killed before anything is checked, so a failed check never leaves it running.
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::fclose(acks);
  ASSERT_TRUE(WIFSIGNALED(status)) << acknowledged.failure;
  ASSERT_EQ(acknowledged.lines, kAcknowledgedBeforeKill);

  reopen();
  expectAcknowledgedKept(store(), session, acknowledged);
}
