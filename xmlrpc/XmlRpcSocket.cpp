// Non-blocking IPv4 TCP sockets over Winsock or BSD sockets, with optional TLS reads and writes.
// Everything that differs between the two socket APIs is kept in this file.
#include "XmlRpcSocket.h"

#include "XmlRpcUtil.h"

#ifndef XMLRPC_WITHOUT_OPENSSL
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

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
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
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

#ifdef _WIN32
// Winsock has no SIGPIPE.
struct SigpipeGuard {
  SigpipeGuard() {}
};
#else
// OpenSSL writes to the socket with write(), which raises SIGPIPE on a reset connection. The
// signal is blocked around each TLS operation and a SIGPIPE it raised is consumed before the
// mask is put back; errno is left as the TLS operation set it.
class SigpipeGuard {
public:
  SigpipeGuard() {
    sigemptyset(&_pipe);
    sigaddset(&_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &_pipe, &_old);
    sigset_t pending;
    sigpending(&pending);
    _pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    int savedErrno = errno;
    if (!_pendingBefore) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        struct timespec zero = {0, 0};
        sigtimedwait(&_pipe, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &_old, nullptr);
    errno = savedErrno;
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
  sigset_t _pipe;
  sigset_t _old;
  bool _pendingBefore = false;
};
#endif

#ifndef XMLRPC_WITHOUT_OPENSSL
// Outcome of a TLS read or write that did not transfer anything.
enum class TlsOutcome { Retry, EndOfStream, Fatal };

TlsOutcome classifyTls(SSL* ssl, int result) {
  switch (SSL_get_error(ssl, result)) {
  case SSL_ERROR_WANT_READ:
  case SSL_ERROR_WANT_WRITE:
    return TlsOutcome::Retry;
  case SSL_ERROR_ZERO_RETURN:
    return TlsOutcome::EndOfStream;
  case SSL_ERROR_SYSCALL:
    if (XmlRpcSocket::nonFatalError()) return TlsOutcome::Retry;
    // Older OpenSSL reports a peer that closed without close-notify this way.
    if (ERR_peek_error() == 0 && result == 0) return TlsOutcome::EndOfStream;
    return TlsOutcome::Fatal;
  default:
    return TlsOutcome::Fatal;
  }
}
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

bool XmlRpcSocket::bind(int fd, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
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

bool XmlRpcSocket::nbRead(int fd, std::string& s, bool* eof, SSL* ssl, std::size_t maxSize) {
  const int kReadBufSize = 4096;
  char readBuf[kReadBufSize];
  *eof = false;

  while (!*eof && s.size() < maxSize) {
    int n;
    if (ssl == nullptr) {
      n = static_cast<int>(::recv(sock(fd), readBuf, kReadBufSize - 1, 0));
      XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", n);
      if (n > 0) {
        s.append(readBuf, static_cast<std::size_t>(n));
      } else if (n == 0) {
        *eof = true;
      } else {
        return nonFatalError();
      }
    } else {
#ifdef XMLRPC_WITHOUT_OPENSSL
      return false;  // no TLS session exists in a build without OpenSSL
#else
      SigpipeGuard guard;
      ERR_clear_error();
      n = SSL_read(ssl, readBuf, kReadBufSize - 1);
      XmlRpcUtil::log(5, "XmlRpcSocket::nbRead: read/recv returned %d.", n);
      if (n > 0) {
        s.append(readBuf, static_cast<std::size_t>(n));
      } else {
        switch (classifyTls(ssl, n)) {
        case TlsOutcome::Retry:
          return true;
        case TlsOutcome::EndOfStream:
          *eof = true;
          break;
        case TlsOutcome::Fatal:
          return false;
        }
      }
#endif
    }
  }
  return true;
}

bool XmlRpcSocket::nbWrite(int fd, const std::string& s, int* bytesSoFar, SSL* ssl) {
  if (*bytesSoFar < 0 || static_cast<std::size_t>(*bytesSoFar) > s.size()) return false;
  const char* sp = s.data() + *bytesSoFar;
  std::size_t nToWrite = s.size() - static_cast<std::size_t>(*bytesSoFar);
  bool wouldBlock = false;

  while (nToWrite > 0 && !wouldBlock) {
    // One call never asks for more than an int can count.
    int chunk = nToWrite > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nToWrite);
    int n;
    if (ssl == nullptr) {
      n = static_cast<int>(::send(sock(fd), sp, chunk, kSendFlags));
      XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", n);
      if (n <= 0) {
        if (!nonFatalError()) return false;
        wouldBlock = true;
        continue;
      }
    } else {
#ifdef XMLRPC_WITHOUT_OPENSSL
      return false;  // no TLS session exists in a build without OpenSSL
#else
      SigpipeGuard guard;
      ERR_clear_error();
      n = SSL_write(ssl, sp, chunk);
      XmlRpcUtil::log(5, "XmlRpcSocket::nbWrite: send/write returned %d.", n);
      if (n <= 0) {
        if (classifyTls(ssl, n) != TlsOutcome::Retry) return false;
        wouldBlock = true;
        continue;
      }
#endif
    }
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

std::string XmlRpcSocket::getTlsErrorMsg(SSL* ssl) {
#ifdef XMLRPC_WITHOUT_OPENSSL
  (void)ssl;
  return "TLS is not available: this build of the library has no OpenSSL";
#else
  if (ssl != nullptr) {
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK)
      return std::string("certificate verification failed: ") +
             X509_verify_cert_error_string(verify);
  }
  unsigned long e = ERR_peek_last_error();
  if (e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return std::string("TLS ") + buf;
  }
  return getErrorMsg();
#endif
}

void XmlRpcSocket::tlsShutdown(SSL* ssl) {
#ifdef XMLRPC_WITHOUT_OPENSSL
  (void)ssl;
#else
  if (ssl == nullptr || !SSL_is_init_finished(ssl) ||
      (SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN) != 0)
    return;
  SigpipeGuard guard;
  ERR_clear_error();
  SSL_shutdown(ssl);
  ERR_clear_error();
#endif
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
