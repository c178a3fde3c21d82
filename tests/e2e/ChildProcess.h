// Runs the real vorlend executable as a child process with chosen arguments, environment and
// current directory, and collects its output and exit status.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
  std::vector<std::string> args;                            // after the program name
  std::vector<std::pair<std::string, std::string>> setEnv;  // added to a clean environment
  std::string cwd;                                          // empty: the test's own
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  pid_t pid() const { return pid_; }
  // Waits up to timeoutMs; false when the child has not ended by then (it is then killed).
  bool Wait(int timeoutMs);
  // Meaningful after Wait: exit code, or -signal when killed by a signal.
  int status() const { return status_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void Drain(int fd, std::string* into);
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  int status_ = -1000;
  bool ended_ = false;
  std::string out_, err_;
};

// Runs to the end (generous time limit) and answers the child.
struct Finished {
  int status;
  std::string out, err;
};
Finished RunVorlend(const ChildOptions& options);

std::string MakeTempDir();
void RemoveTree(const std::string& dir);
