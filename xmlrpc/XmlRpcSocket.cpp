// Non-blocking IPv4 TCP sockets over Winsock or BSD sockets.
// Everything that differs between the two socket APIs is kept in this file.
#include "XmlRpcSocket.h"

#include "XmlRpcUtil.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // WSAPoll
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mutex>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace XmlRpc {

namespace {

#ifdef _WIN32
// Windows Sockets 2.0 is started once per process and never cleaned up.
void initWinSock() {
  static std::once_flag wsInit;
  std::call_once(wsInit, [] {
    WSADATA wsaData;
    WSAStartup(MAKEWORD(2, 0), &wsaData);
  });
}

inline SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }
const int kSendFlags = 0;
using PollFd = WSAPOLLFD;

#else
void initWinSock() {}

inline int sock(int fd) { return fd; }
// A write to a connection the peer has reset must fail, not kill the process with SIGPIPE.
const int kSendFlags = MSG_NOSIGNAL;
using PollFd = struct pollfd;

void setLastError(int e) { errno = e; }
#endif

}  // namespace

int XmlRpcSocket::socket() {
  initWinSock();
#ifdef _WIN32
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
  // Close-on-exec, so that programs the caller starts do not inherit connections.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

void XmlRpcSocket::close(int fd) {
  XmlRpcUtil::log(4, "XmlRpcSocket::close: fd %d.", fd);
#ifdef _WIN32
  closesocket(sock(fd));
#else
  ::close(fd);
#endif
}

bool XmlRpcSocket::setNonBlocking(int fd) {
#ifdef _WIN32
  u_long on = 1;
  return ioctlsocket(sock(fd), FIONBIO, &on) == 0;
#else
  int flags = fcntl(fd, F_GETFL, 0);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
#endif
}

bool XmlRpcSocket::setReuseAddr(int fd) {
  int on = 1;
  return setsockopt(sock(fd), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                    static_cast<socklen_t>(sizeof on)) == 0;
}

bool XmlRpcSocket::bind(int fd, int port) { return bind(fd, std::string(), port); }

bool XmlRpcSocket::bind(int fd, const std::string& address, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!address.empty()) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
      if (found) freeaddrinfo(found);
      // A name that names no local IPv4 address is reported as the system reports one that
      // is not local.
#ifdef _WIN32
      WSASetLastError(WSAEADDRNOTAVAIL);
#else
      setLastError(EADDRNOTAVAIL);
#endif
      return false;
    }
    std::memcpy(&addr.sin_addr, &reinterpret_cast<struct sockaddr_in*>(found->ai_addr)->sin_addr,
                sizeof addr.sin_addr);
    freeaddrinfo(found);
  }
  addr.sin_port = htons(static_cast<unsigned short>(port));
  return ::bind(sock(fd), reinterpret_cast<struct sockaddr*>(&addr),
                static_cast<socklen_t>(sizeof addr)) == 0;
}

bool XmlRpcSocket::listen(int fd, int backlog) { return ::listen(sock(fd), backlog) == 0; }

int XmlRpcSocket::accept(int fd) {
  struct sockaddr_in addr;
  socklen_t addrlen = static_cast<socklen_t>(sizeof addr);
#ifdef _WIN32
  SOCKET s = ::accept(sock(fd), reinterpret_cast<struct sockaddr*>(&addr), &addrlen);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
#else
  return ::accept4(fd, reinterpret_cast<struct sockaddr*>(&addr), &addrlen, SOCK_CLOEXEC);
#endif
}

bool XmlRpcSocket::connect(int fd, const std::string& host, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;

  // Only the first IPv4 address of the host is ever tried.
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
#ifndef _WIN32
    // The resolver's own codes are no socket errors: report the host as unreachable.
    if (rc != EAI_SYSTEM) setLastError(EHOSTUNREACH);
#endif
    if (found) freeaddrinfo(found);
    return false;
  }
  std::memcpy(&addr.sin_addr, &reinterpret_cast<struct sockaddr_in*>(found->ai_addr)->sin_addr,
              sizeof addr.sin_addr);
  freeaddrinfo(found);
  addr.sin_port = htons(static_cast<unsigned short>(port));

  int result = ::connect(sock(fd), reinterpret_cast<struct sockaddr*>(&addr),
                         static_cast<socklen_t>(sizeof addr));
  return result == 0 || nonFatalError();
}

int XmlRpcSocket::getPort(int socket) {
  struct sockaddr_in addr;
  socklen_t addrlen = static_cast<socklen_t>(sizeof addr);
  if (getsockname(sock(socket), reinterpret_cast<struct sockaddr*>(&addr), &addrlen) != 0)
    return -1;
  return ntohs(addr.sin_port);
}

bool XmlRpcSocket::nbRead(int fd, std::string& s, bool* eof, std::size_t maxSize) {
  const int kReadBufSize = 4096;
  char readBuf[kReadBufSize];
  *eof = false;

  while (!*eof && s.size() < maxSize) {
    int n = static_cast<int>(::recv(sock(fd), readBuf, kReadBufSize - 1, 0));
    XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", n);
    if (n > 0) {
      s.append(readBuf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      *eof = true;
    } else {
      return nonFatalError();
    }
  }
  return true;
}

bool XmlRpcSocket::nbWrite(int fd, const std::string& s, int* bytesSoFar) {
  if (*bytesSoFar < 0 || static_cast<std::size_t>(*bytesSoFar) > s.size()) return false;
  const char* sp = s.data() + *bytesSoFar;
  std::size_t nToWrite = s.size() - static_cast<std::size_t>(*bytesSoFar);

  while (nToWrite > 0) {
    // One call never asks for more than an int can count.
    int chunk = nToWrite > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nToWrite);
    int n = static_cast<int>(::send(sock(fd), sp, chunk, kSendFlags));
    XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", n);
    if (n <= 0) return nonFatalError();  // would block: the caller waits until writable
    sp += n;
    *bytesSoFar += n;
    nToWrite -= static_cast<std::size_t>(n);
  }
  return true;
}

bool XmlRpcSocket::nonFatalError() {
  int err = getError();
#ifdef _WIN32
  return err == WSAEINPROGRESS || err == WSAEWOULDBLOCK || err == WSAEINTR;
#else
  return err == EINPROGRESS || err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
#endif
}

int XmlRpcSocket::getError() {
#ifdef _WIN32
  return WSAGetLastError();
#else
  return errno;
#endif
}

std::string XmlRpcSocket::getErrorMsg() { return getErrorMsg(getError()); }

std::string XmlRpcSocket::getErrorMsg(int error) {
  char err[60];
  std::snprintf(err, sizeof err, "error %d", error);
  return err;
}

int XmlRpcSocket::getSocketError(int fd) {
  int err = 0;
  socklen_t len = static_cast<socklen_t>(sizeof err);
  if (getsockopt(sock(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
    return getError();
  return err;
}

int XmlRpcSocket::poll(std::vector<PollEntry>& entries, double timeoutSeconds) {
  int timeoutMs = -1;
  if (timeoutSeconds >= 0) {
    // Rounded up, so that a short positive limit does not turn into a busy loop.
    double ms = std::ceil(timeoutSeconds * 1000.0);
    timeoutMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

  std::vector<PollFd> fds(entries.size());
  bool any = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PollEntry& e = entries[i];
    e.revents = 0;
#ifdef _WIN32
    fds[i].fd = e.fd < 0 ? INVALID_SOCKET : sock(e.fd);
#else
    fds[i].fd = e.fd;
#endif
    fds[i].events = static_cast<short>(((e.events & 1) ? POLLIN : 0) | ((e.events & 2) ? POLLOUT : 0));
    fds[i].revents = 0;
    if (e.fd >= 0) any = true;
  }

  int n;
#ifdef _WIN32
  if (!any) {
    // WSAPoll refuses an empty set; a wait on nothing is a plain sleep.
    if (timeoutMs < 0) {
      WSASetLastError(WSAEINVAL);
      return -1;
    }
    Sleep(static_cast<DWORD>(timeoutMs));
    return 0;
  }
  n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
#else
  (void)any;
  n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
  if (n < 0 && errno == EINTR) return 0;
#endif
  if (n <= 0) return n;

  int ready = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PollEntry& e = entries[i];
    short r = fds[i].revents;
    if (r == 0) continue;
    // A failed connect or a broken socket is an exceptional condition, reported alone to a
    // source that watches for it; to others it shows as readable and writable, as with select.
    if ((r & (POLLERR | POLLNVAL)) != 0 && (e.events & 4) != 0) {
      e.revents = 4;
    } else {
      if ((e.events & 1) != 0 && (r & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) e.revents |= 1;
      if ((e.events & 2) != 0 && (r & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0) e.revents |= 2;
    }
    if (e.revents != 0) ++ready;
  }
  return ready;
}

}  // namespace XmlRpc
