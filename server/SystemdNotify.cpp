// sd_notify without libsystemd: a datagram on a Unix socket (a leading '@' names an abstract one).
#include "server/SystemdNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vorlend_server {

SystemdNotify::SystemdNotify() {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (!path || (path[0] != '/' && path[0] != '@')) return;
  path_ = path;
  if (path_.size() >= sizeof(sockaddr_un::sun_path)) return;
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const char* usec = std::getenv("WATCHDOG_USEC");
  if (usec) watchdogSeconds_ = std::strtod(usec, nullptr) / 1e6;
  // Children (none today) must not talk to the manager in our name.
  unsetenv("NOTIFY_SOCKET");
}

SystemdNotify::~SystemdNotify() {
  if (fd_ >= 0) close(fd_);
}

void SystemdNotify::send(const std::string& state) {
  if (fd_ < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.data(), path_.size());
  if (path_[0] == '@') address.sun_path[0] = '\0';
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path_.size());
  // Best effort: the manager gone is no reason to stop serving.
  (void)sendto(fd_, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
               length);
}

}  // namespace vorlend_server
