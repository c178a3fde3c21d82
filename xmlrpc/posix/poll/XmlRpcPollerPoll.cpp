// Poller of systems without epoll: poll(2) over an array kept between waits.
#include <cerrno>
#include <poll.h>

#include "XmlRpcPollerArray.h"

namespace XmlRpc {

namespace {

struct PosixPoll {
  using PollFd = struct pollfd;
  static PollFd entry(int fd) {
    PollFd p = {};
    p.fd = fd;
    return p;
  }
  static int poll(PollFd* fds, std::size_t n, int timeoutMs) {
    int rc = ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
    return (rc < 0 && errno == EINTR) ? 0 : rc;
  }
};

}  // namespace

std::unique_ptr<XmlRpcPoller> XmlRpcPoller::create() {
  return std::unique_ptr<XmlRpcPoller>(new XmlRpcArrayPoller<PosixPoll>());
}

}  // namespace XmlRpc
