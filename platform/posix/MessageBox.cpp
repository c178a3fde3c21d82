// The notice sink: on Linux a customer notice is one line on standard output (the service's
// journal), written whole even when several notice threads write at once.
#include "platform/MessageBox.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/posix/NoticeLine.h"

namespace platform {

namespace {

std::mutex gSinkLock;

// Writes the whole line. A reader that went away must not kill the agent with SIGPIPE, so the
// signal is held back on this thread while writing and discarded if the write raised it.
void WriteLine(const std::string& line) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);

  const char* data = line.data();
  std::size_t left = line.size();
  bool brokenPipe = false;
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      brokenPipe = (errno == EPIPE);
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (brokenPipe) {
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void ShowServiceMessageBox(const char* text, const char* caption, MessageBoxIcon /*icon*/) {
  const std::string line = RenderNoticeLine(caption, text);
  std::lock_guard<std::mutex> hold(gSinkLock);
  WriteLine(line);
}

}  // namespace platform
