// Runs a program (the real vorlend executable, for the end-to-end tests) as a child process with
// chosen arguments, environment and current directory, and collects what it writes: whole, and line
// by line with the time each line arrived.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ChildOptions {
  std::vector<std::string> args;                            // after the program name
  std::vector<std::pair<std::string, std::string>> setEnv;  // added to a clean environment
  std::string cwd;                                          // empty: the test's own
};

class ChildProcess {
public:
  ChildProcess(const std::string& program, const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to timeoutMs; false when the child has not ended by then (it is then killed).
  bool Wait(int timeoutMs);
  // Stops it as the service manager does (SIGTERM) and waits up to timeoutMs; answers status().
  int Stop(int timeoutMs);
  // Meaningful after Wait: exit code, or -signal when killed by a signal.
  int status() const { return status_; }
  // Meaningful after Wait: all it wrote on standard output and standard error.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  struct Line {
    std::chrono::steady_clock::time_point at;
    std::string text;
  };
  // The whole lines written so far on standard output and error, in the order they arrived.
  std::vector<Line> Lines() const;

private:
  struct Stream;
  void Read();
  void Take(Stream& stream);
  void Ended(int rawStatus);

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  int status_ = -1000;
  bool ended_ = false;
  std::atomic<bool> reaped_{false};
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string out_, err_;
  std::vector<Line> lines_;
};

// Runs to the end (generous time limit) and answers the child.
struct Finished {
  int status;
  std::string out, err;
};
Finished RunToEnd(const std::string& program, const ChildOptions& options);
