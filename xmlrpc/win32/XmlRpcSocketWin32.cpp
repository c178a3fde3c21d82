// Windows Sockets under the XML-RPC socket layer.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
// The target is raised to Windows Vista (0x0600) only when it is unset or lower, so the Winsock
// headers declare the newer API; a higher target is left untouched.
#define _WIN32_WINNT 0x0600
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include "XmlRpcSocket.h"

#include "XmlRpcSocketIo.h"
#include "XmlRpcUtil.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace XmlRpc {

namespace {

// Windows Sockets 2.0 is started once per process and never cleaned up.
void initWinSock() {
  // socket() calls this before creating each socket, and call_once runs WSAStartup exactly once
  // even when several threads create sockets at the same time.
  static std::once_flag wsInit;
  std::call_once(wsInit, [] {
    WSADATA wsaData;
    WSAStartup(MAKEWORD(2, 0), &wsaData);
  });
}

inline SOCKET sock(int fd) { return static_cast<SOCKET>(fd); }

// Winsock recv and send take an int length, so larger sizes are capped. For example, n =
// 3,000,000,000 becomes 2,147,483,647, and the call moves at most that many bytes.
inline int clampToInt(std::size_t n) {
  return n > std::size_t(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The first IPv4 address of host (passive: as a local address to bind to).
bool resolve(const std::string& host, bool passive, struct in_addr* out) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  struct addrinfo* found = nullptr;
  // Because the hints ask only for AF_INET stream results, the cast to sockaddr_in is valid, and
  // only the first result's address is copied. The list is freed on both the success and the
  // failure path.
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    if (found) freeaddrinfo(found);
    return false;
  }
  std::memcpy(out, &reinterpret_cast<struct sockaddr_in*>(found->ai_addr)->sin_addr, sizeof *out);
  freeaddrinfo(found);
  return true;
}

}  // namespace

long socket_io::recvSome(int fd, char* buf, std::size_t n) {
  // The result is passed through unchanged: a byte count, 0 when the peer has closed, or -1
  // (SOCKET_ERROR), whose cause comes from getError.
  return ::recv(sock(fd), buf, clampToInt(n), 0);
}

long socket_io::sendSome(int fd, const char* buf, std::size_t n) {
  return ::send(sock(fd), buf, clampToInt(n), 0);
}

int XmlRpcSocket::socket() {
  initWinSock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  // INVALID_SOCKET becomes -1, and the SOCKET handle is narrowed to int. The other calls widen it
  // back through sock().
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

void XmlRpcSocket::close(int fd) {
  XmlRpcUtil::log(4, "XmlRpcSocket::close: fd %d.", fd);
  closesocket(sock(fd));
}

bool XmlRpcSocket::setNonBlocking(int fd) {
  u_long on = 1;
  return ioctlsocket(sock(fd), FIONBIO, &on) == 0;
}

bool XmlRpcSocket::setReuseAddr(int fd) {
  int on = 1;
  return setsockopt(sock(fd), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                    static_cast<int>(sizeof on)) == 0;
}

bool XmlRpcSocket::bind(int fd, int port) { return bind(fd, std::string(), port); }

bool XmlRpcSocket::bind(int fd, const std::string& address, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  // An empty address keeps INADDR_ANY, so the socket listens on every local interface.
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!address.empty() && !resolve(address, true, &addr.sin_addr)) {
    // A name that names no local IPv4 address is reported as the system reports one that is not
    // local.
    WSASetLastError(WSAEADDRNOTAVAIL);
    return false;
  }
  // The port is truncated to 16 bits, so values outside 0..65535 wrap. For example, 65536 becomes
  // 0.
  addr.sin_port = htons(static_cast<unsigned short>(port));
  return ::bind(sock(fd), reinterpret_cast<struct sockaddr*>(&addr),
                static_cast<int>(sizeof addr)) == 0;
}

bool XmlRpcSocket::listen(int fd, int backlog) { return ::listen(sock(fd), backlog) == 0; }

int XmlRpcSocket::accept(int fd) { return accept(fd, nullptr); }

int XmlRpcSocket::accept(int fd, std::string* peerAddress) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  int addrlen = static_cast<int>(sizeof addr);
  SOCKET s = ::accept(sock(fd), reinterpret_cast<struct sockaddr*>(&addr), &addrlen);
  if (s == INVALID_SOCKET) return -1;
  // The address arrives in network order and is converted to host order before dottedAddress
  // formats it.
  if (peerAddress != nullptr) *peerAddress = dottedAddress(ntohl(addr.sin_addr.s_addr));
  return static_cast<int>(s);
}

bool XmlRpcSocket::connect(int fd, const std::string& host, int port) {
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;

  // Only the first IPv4 address of the host is ever tried.
  if (!resolve(host, false, &addr.sin_addr)) return false;
  addr.sin_port = htons(static_cast<unsigned short>(port));

  int result =
      ::connect(sock(fd), reinterpret_cast<struct sockaddr*>(&addr), static_cast<int>(sizeof addr));
  // A non-blocking connect that is still in progress fails with WSAEWOULDBLOCK. That case counts
  // as success here, and its real outcome can be read later through getSocketError.
  return result == 0 || nonFatalError();
}

int XmlRpcSocket::getPort(int socket) {
  struct sockaddr_in addr;
  int addrlen = static_cast<int>(sizeof addr);
  if (getsockname(sock(socket), reinterpret_cast<struct sockaddr*>(&addr), &addrlen) != 0)
    return -1;
  // After binding to port 0, this returns the port the system assigned.
  return ntohs(addr.sin_port);
}

bool XmlRpcSocket::nonFatalError() {
  int err = getError();
  // These codes mean "try again later", not a broken socket.
  return err == WSAEINPROGRESS || err == WSAEWOULDBLOCK || err == WSAEINTR;
}

bool XmlRpcSocket::outOfDescriptors() {
  int err = getError();
  return err == WSAEMFILE || err == WSAENOBUFS;
}

long XmlRpcSocket::descriptorLimit() { return -1; }  // sockets are bounded by memory only

int XmlRpcSocket::getError() { return WSAGetLastError(); }

int XmlRpcSocket::getSocketError(int fd) {
  int err = 0;
  int len = static_cast<int>(sizeof err);
  // SO_ERROR holds the socket's pending error, such as the result of a non-blocking connect. If
  // getsockopt itself fails, the last Winsock error is returned instead.
  if (getsockopt(sock(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
    return getError();
  return err;
}

}  // namespace XmlRpc
