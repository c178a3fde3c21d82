// As root, end to end: the real vorlend agent runs as a Linux service under this test (the test
// plays the service manager) while real users log on, and its notices arrive on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/NotifySocket.h"
#include "enforce/RealUser.h"

namespace {

using Clock = std::chrono::steady_clock;


// The agent started as the service manager starts it, its standard output read line by line
// with the time each line arrived.
class AgentService {
 public:
  explicit AgentService(const std::string& notifySocket) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> env{"NOTIFY_SOCKET=" + notifySocket};
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(VORLEND_BINARY), nullptr};
      execve(VORLEND_BINARY, argv, envp.data());
      _exit(127);
    }
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] { Read(fd); });
  }
  ~AgentService() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }

  // Stops it as the service manager does; answers its exit code (-1: it did not end in time).
  int Stop() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        reader_.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  struct Line {
    Clock::time_point at;
    std::string text;
  };
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void Read(int fd) {
    std::string partial;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      partial.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = partial.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({Clock::now(), partial.substr(0, end)});
        partial.erase(0, end + 1);
      }
    }
    close(fd);
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<Line> lines_;
};

class AgentAsService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to create customers as real users of this machine";
  }

  // The customer logs on (a shell of theirs), the agent runs as a service for `runMs` and is
  // stopped; its notices come back with the time each arrived.
  void RunWithCustomer(const char* name, int runMs, std::vector<AgentService::Line>* lines) {
    RealUser customer(name);
    ASSERT_TRUE(customer.usable()) << customer.refusal();
    ProgramAs shell(customer, "explorer.exe");
    ASSERT_TRUE(shell.listed());
    if (!WaitUntilOnlyOurs("explorer.exe", shell.pid(), 60000)) {
      GTEST_SKIP() << "another program named explorer.exe keeps running on this machine";
    }

    NotifySocket manager("/tmp/vorlend-admission-notify-" + std::to_string(getpid()));
    ASSERT_TRUE(manager.bound());
    AgentService agent(manager.path());
    ASSERT_EQ(manager.Receive(30000), "READY=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    EXPECT_EQ(agent.Stop(), 0);
    EXPECT_EQ(manager.Receive(5000), "STOPPING=1");
    *lines = agent.Lines();
  }
};

const char kUnavailableLine[] =
    "Service indisponible: Veuillez nous excuser nos services sont momentann\xC3\xA9ment indisponibles.\\nMerci de "
    "pr\xC3\xA9venir l'\xC3\xA9quipe technique";

TEST_F(AgentAsService, AnUnavailableAccountIsToldAgainAboutEveryFourSeconds) {
  std::vector<AgentService::Line> lines;
  RunWithCustomer("999999000", 10500, &lines);
  if (HasFatalFailure() || IsSkipped()) return;

  ASSERT_GE(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_EQ(line.text, kUnavailableLine);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(lines[i].at - lines[i - 1].at);
    EXPECT_GE(gap.count(), 3500) << "notice " << i;
    EXPECT_LE(gap.count(), 6000) << "notice " << i;
  }
}

TEST_F(AgentAsService, AnOrdinaryAccountIsAdmittedInSilence) {
  std::vector<AgentService::Line> lines;
  RunWithCustomer("1000000025", 4000, &lines);
  if (HasFatalFailure() || IsSkipped()) return;
  for (const auto& line : lines) ADD_FAILURE() << "unexpected output: " << line.text;
}

}  // namespace
