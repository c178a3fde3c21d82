// The vorlend executable's life as a Linux service, with this test as the service manager: the
// notify socket, READY=1, SIGHUP (the user's session ends), SIGTERM, STOPPING=1, exit code 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/NotifySocket.h"
#include "support/RealUser.h"
#include "support/TempDir.h"

namespace {

bool Alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

class ServiceLifecycle : public ::testing::Test {
protected:
  void SetUp() override {
    // With a customer's shell on the machine (another test run's) the agent under test would admit
    // or refuse that customer: notices on its output, its loop held in their pauses.
    if (!WaitUntilOnlyOurs("explorer.exe", 0, 60000)) {
      GTEST_SKIP() << "another program named explorer.exe keeps running on this machine";
    }
    dir_ = MakeTempDir();
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string dir_;
};

TEST_F(ServiceLifecycle, StartedByTheServiceManagerItRunsUntilStopped) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool abstractSocket;
  } cases[] = {
      {"no argument", {}, false},
      {"-s", {"-s"}, false},
      {"-i, then as the service", {"-i"}, false},
      {"abstract notify socket", {}, true},
      {"stopped at once, again", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // -i accepts only a program of root's (this build's, when run as root).
    if (c.args == std::vector<std::string>{"-i"} && geteuid() != 0) continue;
    const std::string path =
        c.abstractSocket ? "@vorlend-notify-" + std::to_string(getpid()) : dir_ + "/notify";
    NotifySocket manager(path);
    ASSERT_TRUE(manager.bound());
    ChildProcess service(
        VORLEND_BINARY,
        {c.args, {{"NOTIFY_SOCKET", path}, {"VORLEND_SYSTEMD_UNIT_DIR", dir_}}, dir_});

    ASSERT_EQ(manager.Receive(30000), "READY=1");
    // The end of the user's session changes nothing while nobody is admitted.
    ASSERT_EQ(kill(service.pid(), SIGHUP), 0);
    EXPECT_EQ(manager.Receive(300), "");
    EXPECT_TRUE(Alive(service.pid()));

    ASSERT_EQ(kill(service.pid(), SIGTERM), 0);
    EXPECT_EQ(manager.Receive(30000), "STOPPING=1");
    ASSERT_TRUE(service.Wait(30000));
    EXPECT_EQ(service.status(), 0);
    EXPECT_EQ(service.out(), "");
    EXPECT_EQ(service.err(), "");       // the sanitizer build reports here
    EXPECT_EQ(manager.Receive(0), "");  // READY=1 once, STOPPING=1 once
  }
}

TEST_F(ServiceLifecycle, ANotifySocketThatIsGoneDoesNotStopTheService) {
  // The reports go nowhere; the agent runs all the same and still stops cleanly on SIGTERM.
  ChildProcess service(VORLEND_BINARY, {{}, {{"NOTIFY_SOCKET", dir_ + "/nobody-listens"}}, dir_});
  usleep(500 * 1000);
  EXPECT_TRUE(Alive(service.pid()));
  ASSERT_EQ(kill(service.pid(), SIGTERM), 0);
  ASSERT_TRUE(service.Wait(30000));
  EXPECT_EQ(service.status(), 0);
  EXPECT_EQ(service.out() + service.err(), "");
}

// Pings as they arrive within `forMs` after READY=1, in milliseconds since READY=1.
std::vector<long> WatchdogPings(NotifySocket& manager, long forMs) {
  std::vector<long> at;
  const auto ready = std::chrono::steady_clock::now();
  for (;;) {
    const long elapsed = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - ready)
                                               .count());
    if (elapsed >= forMs) return at;
    const std::string message = manager.Receive(static_cast<int>(forMs - elapsed));
    if (message.empty()) continue;
    EXPECT_EQ(message, "WATCHDOG=1");
    at.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - ready)
                                       .count()));
  }
}

TEST_F(ServiceLifecycle, TheWatchdogIsPingedAsTheServiceManagerAsks) {
  const std::string self = std::to_string(getpid());
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool pings;
  } cases[] = {
      // A 2 s period: a ping each second, the fastest the agent pings.
      {"period of 2 s", {{"WATCHDOG_USEC", "2000000"}}, true},
      {"no watchdog", {}, false},
      {"the watchdog of another process",
       {{"WATCHDOG_USEC", "2000000"}, {"WATCHDOG_PID", self}},
       false},
      {"a period that is no number", {{"WATCHDOG_USEC", "2s"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/notify";
    NotifySocket manager(path);
    ASSERT_TRUE(manager.bound());
    ChildOptions options{{}, {{"NOTIFY_SOCKET", path}}, dir_};
    for (const auto& e : c.env) options.setEnv.push_back(e);
    ChildProcess service(VORLEND_BINARY, options);
    ASSERT_EQ(manager.Receive(30000), "READY=1");
    const std::vector<long> pings = WatchdogPings(manager, 3500);
    if (c.pings) {
      // The first at once, then one a second: never two within a second, never a gap of a period.
      ASSERT_GE(pings.size(), 3u);
      EXPECT_LT(pings[0], 1000);
      for (std::size_t i = 1; i < pings.size(); ++i) {
        EXPECT_GE(pings[i] - pings[i - 1], 900) << i;
        EXPECT_LT(pings[i] - pings[i - 1], 2000) << i;
      }
    } else {
      EXPECT_TRUE(pings.empty());
    }
    ASSERT_EQ(kill(service.pid(), SIGTERM), 0);
    ASSERT_TRUE(service.Wait(30000));
    EXPECT_EQ(service.status(), 0);
    EXPECT_EQ(service.out() + service.err(), "");
    // After STOPPING=1 nothing more.
    std::string last;
    for (std::string m = manager.Receive(0); !m.empty(); m = manager.Receive(0)) last = m;
    EXPECT_EQ(last, "STOPPING=1");
  }
}

TEST_F(ServiceLifecycle, StartedByHandItEndsAtOnceInSilence) {
  for (const char* empty : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    ChildOptions options{{}, {{"VORLEND_SYSTEMD_UNIT_DIR", dir_}}, ""};
    if (empty) options.setEnv.push_back({"NOTIFY_SOCKET", empty});
    const Finished f = RunToEnd(VORLEND_BINARY, options);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, "");
  }
}

}  // namespace
