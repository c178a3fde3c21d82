// Static, non-blocking IPv4 TCP socket operations of the XML-RPC library: the one unit that knows
// Winsock from BSD sockets, including which socket errors are transient and how to wait on many.
#ifndef XMLRPC_XMLRPCSOCKET_H
#define XMLRPC_XMLRPCSOCKET_H

#include <cstddef>
#include <string>
#include <vector>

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

  // One descriptor to wait on: events wanted and events ready, as the bits 1 readable,
  // 2 writable, 4 exceptional condition (a failed connect shows as that alone).
  struct PollEntry {
    int fd;
    unsigned events;
    unsigned revents;
  };
  // Waits until one of the entries is ready or timeoutSeconds has passed (negative: no limit).
  // Returns the number of ready entries, 0 also when interrupted by a signal, negative on failure.
  static int poll(std::vector<PollEntry>& entries, double timeoutSeconds);
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSOCKET_H
