// BSD sockets of POSIX systems under the XML-RPC socket layer.
#include "XmlRpcSocket.h"

#include "XmlRpcSocketIo.h"
#include "XmlRpcUtil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace XmlRpc {

namespace {

// The first IPv4 address of host (passive: as a local address to bind to).
bool resolve(const std::string& host, bool passive, struct in_addr* out) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  struct addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    // The resolver's own codes are no socket errors: report the host as unreachable.
    if (rc != EAI_SYSTEM) errno = EHOSTUNREACH;
    if (found) freeaddrinfo(found);
    return false;
  }
  std::memcpy(out, &reinterpret_cast<struct sockaddr_in*>(found->ai_addr)->sin_addr, sizeof *out);
  freeaddrinfo(found);
  return true;
}

}  // namespace

long socket_io::recvSome(int fd, char* buf, std::size_t n) { return ::recv(fd, buf, n, 0); }

long socket_io::sendSome(int fd, const char* buf, std::size_t n) {
  // A write to a connection the peer has reset must fail, not kill the process with SIGPIPE.
  return ::send(fd, buf, n, MSG_NOSIGNAL);
}

int XmlRpcSocket::socket() {
  // Close-on-exec, so that programs the caller starts do not inherit connections.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void XmlRpcSocket::close(int fd) {
  XmlRpcUtil::log(4, "XmlRpcSocket::close: fd %d.", fd);
  ::close(fd);
}

bool XmlRpcSocket::setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool XmlRpcSocket::setReuseAddr(int fd) {
  int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, static_cast<socklen_t>(sizeof on)) == 0;
}

bool XmlRpcSocket::bind(int fd, int port) { return bind(fd, std::string(), port); }

bool XmlRpcSocket::bind(int fd, const std::string& address, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!address.empty() && !resolve(address, true, &addr.sin_addr)) {
    // A name that names no local IPv4 address is reported as the system reports one that is not
    // local.
    errno = EADDRNOTAVAIL;
    return false;
  }
  addr.sin_port = htons(static_cast<unsigned short>(port));
  return ::bind(fd, reinterpret_cast<struct sockaddr*>(&addr),
                static_cast<socklen_t>(sizeof addr)) == 0;
}

bool XmlRpcSocket::listen(int fd, int backlog) { return ::listen(fd, backlog) == 0; }

int XmlRpcSocket::accept(int fd) { return accept(fd, nullptr); }

int XmlRpcSocket::accept(int fd, std::string* peerAddress) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  socklen_t addrlen = static_cast<socklen_t>(sizeof addr);
  int s = ::accept4(fd, reinterpret_cast<struct sockaddr*>(&addr), &addrlen, SOCK_CLOEXEC);
  if (s >= 0 && peerAddress != nullptr) *peerAddress = dottedAddress(ntohl(addr.sin_addr.s_addr));
  return s;
}

bool XmlRpcSocket::connect(int fd, const std::string& host, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;

  // Only the first IPv4 address of the host is ever tried.
  if (!resolve(host, false, &addr.sin_addr)) return false;
  addr.sin_port = htons(static_cast<unsigned short>(port));

  int result =
      ::connect(fd, reinterpret_cast<struct sockaddr*>(&addr), static_cast<socklen_t>(sizeof addr));
  return result == 0 || nonFatalError();
}

int XmlRpcSocket::getPort(int socket) {
  struct sockaddr_in addr;
  socklen_t addrlen = static_cast<socklen_t>(sizeof addr);
  if (getsockname(socket, reinterpret_cast<struct sockaddr*>(&addr), &addrlen) != 0) return -1;
  return ntohs(addr.sin_port);
}

bool XmlRpcSocket::nonFatalError() {
  int err = errno;
  return err == EINPROGRESS || err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

bool XmlRpcSocket::outOfDescriptors() {
  int err = errno;
  return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM;
}

long XmlRpcSocket::descriptorLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return -1;
  return rl.rlim_cur > 0x7fffffffUL ? 0x7fffffffL : long(rl.rlim_cur);
}

int XmlRpcSocket::getError() { return errno; }

int XmlRpcSocket::getSocketError(int fd) {
  int err = 0;
  socklen_t len = static_cast<socklen_t>(sizeof err);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace XmlRpc
