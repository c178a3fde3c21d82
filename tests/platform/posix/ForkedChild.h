// A forked child of the test that runs a piece of the test's code once told to (Go), so that the
// test can watch what the system lists for it before and after. Killed and reaped at the end,
// unless the test reaped it already.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

class ForkedChild {
public:
  explicit ForkedChild(const std::function<void()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[1]);
      char go;
      if (read(fds[0], &go, 1) != 1) _exit(1);
      body();
      for (;;) pause();
    }
    close(fds[0]);
    go_ = fds[1];
  }
  ~ForkedChild() {
    close(go_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t pid() const { return pid_; }
  void Go() { EXPECT_EQ(write(go_, "g", 1), 1); }
  void KillAndReap() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = pid_;
    pid_ = -1;
  }
  pid_t reaped() const { return reaped_; }

private:
  pid_t pid_ = -1, reaped_ = -1;
  int go_ = -1;
};
