// Child processes for the end-to-end tests: fork/exec with pipes and a clean environment.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

ChildProcess::ChildProcess(const ChildOptions& options) {
  int out[2], err[2];
  // If either pipe cannot be made, pid_ stays -1 and Wait answers false at once.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  // The environment is built from nothing: the kept variables first, then options.setEnv.
  std::vector<std::string> env;
  // The sanitizer settings of the test run reach the child; nothing else of the test's world.
  for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  for (const auto& kv : options.setEnv) env.push_back(kv.first + "=" + kv.second);
  std::vector<std::string> args{VORLEND_BINARY};
  args.insert(args.end(), options.args.begin(), options.args.end());

  pid_ = fork();
  // The child branch exits with 126 when the working directory cannot be entered and with 127 when
  // execve fails.
  if (pid_ == 0) {
    // dup2 leaves the new descriptors 1 and 2 open across exec, while the O_CLOEXEC originals
    // close.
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
  // The parent closes its write ends so that reads see the end of the pipe once the child is gone.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
  // A child that was never waited for is killed and reaped here.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

// One read per call, at most 4096 bytes; the caller loops.
void ChildProcess::Drain(int fd, std::string* into) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into->append(buffer, static_cast<std::size_t>(n));
}

bool ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int raw = 0;
  for (;;) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    // Polling every 20 ms keeps both pipes drained while waiting, so the child does not block on a
    // full pipe.
    poll(fds, 2, 20);
    if (fds[0].revents & (POLLIN | POLLHUP)) Drain(outFd_, &out_);
    if (fds[1].revents & (POLLIN | POLLHUP)) Drain(errFd_, &err_);
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) break;
    // Past the deadline the child is killed, and status_ becomes -SIGKILL (-9).
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      ended_ = true;
      status_ = -SIGKILL;
      return false;
    }
  }
  ended_ = true;
  // Whatever is still in the pipes (the child has ended; the write ends are closed).
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
  std::size_t before;
  do {
    before = out_.size() + err_.size();
    Drain(outFd_, &out_);
    Drain(errFd_, &err_);
  } while (out_.size() + err_.size() != before);
  // For example, exit(3) gives 3, and death by SIGTERM gives -15.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  return true;
}

Finished RunVorlend(const ChildOptions& options) {
  ChildProcess child(options);
  child.Wait(60000);
  return {child.status(), child.out(), child.err()};
}

std::string MakeTempDir() {
  // mkdtemp replaces the Xs in place; an empty string is returned on failure.
  char dir[] = "/tmp/vorlend-e2e-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

void RemoveTree(const std::string& dir) {
  // Only paths under this prefix are removed; an empty path or any other path is left alone.
  if (dir.rfind("/tmp/vorlend-e2e-", 0) != 0) return;
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) {
  }
}
