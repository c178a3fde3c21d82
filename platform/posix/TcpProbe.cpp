// The reachability probe on Linux: one blocking TCP connect to a dotted IPv4 address.
#include "platform/TcpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

// A blocking connect interrupted by a signal goes on in the background: wait for its outcome.
bool FinishInterruptedConnect(int fd) {
  pollfd watch{fd, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&watch, 1, -1);
  } while (rc < 0 && errno == EINTR);
  if (rc != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

bool ProbeTcpConnect(const char* dottedAddress, int port) {
  if (dottedAddress == nullptr || port <= 0 || port > 65535) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_aton(dottedAddress, &address.sin_addr) == 0) return false;

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && errno == EINTR) connected = FinishInterruptedConnect(fd);
  ::close(fd);
  return connected;
}

}  // namespace platform
