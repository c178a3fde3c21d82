// Static, non-blocking IPv4 TCP socket operations of the XML-RPC library, over Winsock or BSD
// sockets (one source file each), including which socket errors are transient.
#ifndef XMLRPC_XMLRPCSOCKET_H
#define XMLRPC_XMLRPCSOCKET_H

#include <cstddef>
#include <string>

namespace XmlRpc {

class XmlRpcSocket {
public:
  XmlRpcSocket() = delete;

  // A new TCP socket (starts Windows Sockets once per process); negative on failure.
  static int socket();
  static void close(int fd);

  static bool setNonBlocking(int fd);
  static bool setReuseAddr(int fd);
  // Binds to every local IPv4 address on port (0 lets the system pick one).
  static bool bind(int fd, int port);
  // Binds to one local IPv4 address (a dotted address or a name; empty: every address).
  static bool bind(int fd, const std::string& address, int port);
  static bool listen(int fd, int backlog);
  // The accepted descriptor, or a negative value on failure.
  static int accept(int fd);
  // The same, with the peer's IPv4 address in dotted form put in *peerAddress.
  static int accept(int fd, std::string* peerAddress);
  // An IPv4 address (host byte order) in dotted form.
  static std::string dottedAddress(unsigned long address);
  // Starts connecting to the first IPv4 address of host; true when connected or still connecting.
  static bool connect(int fd, const std::string& host, int port);
  // Local port of a bound socket in host byte order, -1 on failure.
  static int getPort(int socket);

  // Appends what can be read now to s, until the socket would block, the stream ends (*eof) or
  // s holds at least maxSize bytes. False on a fatal error.
  static bool nbRead(int fd, std::string& s, bool* eof, std::size_t maxSize = std::string::npos);
  // Writes what can be written now of s from *bytesSoFar on, advancing it. False on a fatal error.
  static bool nbWrite(int fd, const std::string& s, int* bytesSoFar);

  // Whether the last socket error only means "not now" (in progress, would block, interrupted).
  static bool nonFatalError();
  static int getError();
  static std::string getErrorMsg();
  static std::string getErrorMsg(int error);
  // The error pending on a socket (such as the outcome of a failed connect), 0 when none.
  static int getSocketError(int fd);

  // Whether the last error means the process or the system has no descriptor (or buffer) to
  // spare, as when accept cannot take a connection now.
  static bool outOfDescriptors();
  // How many descriptors the process may hold open; -1 when no such limit is set.
  static long descriptorLimit();
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSOCKET_H
