// Windows poller: WSAPoll over an array kept between waits.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // WSAPoll
#endif
#include <winsock2.h>

#include "XmlRpcPollerArray.h"

namespace XmlRpc {

namespace {

struct WinSockPoll {
  using PollFd = WSAPOLLFD;
  static PollFd entry(int fd) {
    PollFd p = {};
    p.fd = static_cast<SOCKET>(fd);
    return p;
  }
  static int poll(PollFd* fds, std::size_t n, int timeoutMs) {
    if (n == 0) {
      // WSAPoll refuses an empty set; a wait on nothing is a plain sleep.
      if (timeoutMs < 0) {
        WSASetLastError(WSAEINVAL);
        return -1;
      }
      Sleep(static_cast<DWORD>(timeoutMs));
      return 0;
    }
    return WSAPoll(fds, static_cast<ULONG>(n), timeoutMs);
  }
};

}  // namespace

std::unique_ptr<XmlRpcPoller> XmlRpcPoller::create() {
  return std::unique_ptr<XmlRpcPoller>(new XmlRpcArrayPoller<WinSockPoll>());
}

}  // namespace XmlRpc
