// Child processes for the end-to-end tests: fork/exec with pipes and a clean environment, and one
// thread that reads both pipes so that each line keeps the time it arrived.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/WaitFor.h"

struct ChildProcess::Stream {
  int fd;
  std::string* all;
  std::string partial;  // the start of a line still being written
  bool open;
};

ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  std::vector<std::string> env;
  // The sanitizer settings of the test run reach the child; nothing else of the test's world.
  for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  for (const auto& kv : options.setEnv) env.push_back(kv.first + "=" + kv.second);
  std::vector<std::string> args{program};
  args.insert(args.end(), options.args.begin(), options.args.end());

  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  if (pid_ > 0) reader_ = std::thread([this] { Read(); });
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    Ended(raw);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

void ChildProcess::Read() {
  Stream streams[2] = {{outFd_, &out_, {}, true}, {errFd_, &err_, {}, true}};
  while (streams[0].open || streams[1].open) {
    // Once the child is reaped only what is already in the pipes is taken: a program it started
    // may hold their write ends open for much longer.
    const bool draining = reaped_;
    pollfd fds[2] = {{streams[0].open ? streams[0].fd : -1, POLLIN, 0},
                     {streams[1].open ? streams[1].fd : -1, POLLIN, 0}};
    if (poll(fds, 2, draining ? 0 : 20) <= 0) {
      if (draining) return;
      continue;
    }
    for (int i = 0; i < 2; ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) Take(streams[i]);
  }
}

void ChildProcess::Take(Stream& stream) {
  char buffer[4096];
  const ssize_t n = read(stream.fd, buffer, sizeof buffer);
  if (n <= 0) {
    stream.open = false;
    return;
  }
  const auto at = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  stream.all->append(buffer, static_cast<std::size_t>(n));
  stream.partial.append(buffer, static_cast<std::size_t>(n));
  for (std::size_t end; (end = stream.partial.find('\n')) != std::string::npos;) {
    lines_.push_back({at, stream.partial.substr(0, end)});
    stream.partial.erase(0, end + 1);
  }
}

void ChildProcess::Ended(int rawStatus) {
  ended_ = true;
  reaped_ = true;
  if (reader_.joinable()) reader_.join();
  status_ = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : -WTERMSIG(rawStatus);
}

bool ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return false;
  if (ended_) return true;
  int raw = 0;
  const bool done = WaitFor([&] { return waitpid(pid_, &raw, WNOHANG) == pid_; },
                            std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(10));
  if (!done) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &raw, 0);
  }
  Ended(raw);
  return done;
}

int ChildProcess::Stop(int timeoutMs) {
  if (pid_ > 0 && !ended_) kill(pid_, SIGTERM);
  Wait(timeoutMs);
  return status_;
}

std::vector<ChildProcess::Line> ChildProcess::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

Finished RunToEnd(const std::string& program, const ChildOptions& options) {
  ChildProcess child(program, options);
  child.Wait(60000);
  return {child.status(), child.out(), child.err()};
}
