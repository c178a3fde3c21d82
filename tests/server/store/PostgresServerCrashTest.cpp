// Durability of the database server itself: PostgreSQL ended as a crash would (no shutdown
// checkpoint) in the middle of a writer's stream of passes, and started again, has every pass
// the writer saw committed and none twice; the writer got a failure, never a false commit. It
// runs on a cluster of its own (scripts/postgres-cluster): a crash of the shared one would end
// the other tests' connections.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "CrashWriter.h"
#include "PostgresTestDatabase.h"

namespace {

// Runs scripts/postgres-cluster with args; what it printed, "" (and a failure) when it fails.
std::string runCluster(const std::string& args) {
  const std::string command = VORLEND_SOURCE_DIR "/scripts/postgres-cluster " + args;
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return "";
  }
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  const int status = pclose(out);
  if (status != 0) {
    ADD_FAILURE() << command << " failed (" << status << ")";
    return "";
  }
  return text;
}

}  // namespace

class PostgresServerCrash : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("VORLEND_TEST_POSTGRES") == nullptr) GTEST_SKIP() << kNoPostgresMessage;
    std::istringstream lines(runCluster("start"));
    std::getline(lines, _folder);
    std::getline(lines, _uri);
    ASSERT_FALSE(_uri.empty()) << "no cluster started";
  }
  void TearDown() override {
    if (!_folder.empty()) runCluster("stop " + _folder);
  }
  std::string _folder;
  std::string _uri;
};

TEST_F(PostgresServerCrash, ACrashedDatabaseServerKeepsEveryAcknowledgedPass) {
  std::string session;
  {
    const auto db = store::openStore(_uri);
    session = seedCrashAccount(*db);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    writeUntilKilled(_uri, session, fds[1]);
  }
  ::close(fds[1]);
  FILE* acks = fdopen(fds[0], "r");
  ASSERT_NE(acks, nullptr);
  Acknowledged acknowledged = readAcknowledged(acks, 200);
  bool crashed = false;
  if (acknowledged.lines == 200) {
    runCluster("crash " + _folder);
    crashed = !HasFailure();
  }
  // Without a crash the writer would write on for ever.
  if (!crashed) ::kill(child, SIGKILL);
  // The writer's connection is gone: its next call fails and it stops. Every acknowledgement it
  // wrote until then counts.
  const Acknowledged after = readAcknowledged(acks, LONG_MAX);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::fclose(acks);
  ASSERT_TRUE(crashed) << acknowledged.failure;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << after.failure;
  EXPECT_NE(after.failure.find("writer failed"), std::string::npos);
  if (after.lines > 0) acknowledged.lastBooking = after.lastBooking;
  acknowledged.topUps.insert(after.topUps.begin(), after.topUps.end());

  const auto db = store::openStore(_uri);
  expectAcknowledgedKept(*db, session, acknowledged);
}
