// TLS of a connection behind one small interface, the client's and the server's sessions; the
// build picks the backend (OpenSSL, Schannel, or none), each in a folder of its own. Internal to
// the library: not installed.
#ifndef XMLRPC_XMLRPCTLS_H
#define XMLRPC_XMLRPCTLS_H

#include <cstddef>
#include <memory>
#include <string>

namespace XmlRpc {

// Whom a client trusts. With neither a CA file nor a CA folder: the system's store.
struct XmlRpcTlsTrust {
  std::string caFile;  // PEM file of CA certificates, trusted instead of the system's store
  std::string caPath;  // folder whose PEM files hold CA certificates, likewise
  bool insecureNoVerify = false;  // no certificate or host name check at all
};

// A server's certificate chain and private key, loaded once and shared by the sessions started
// with it: a session keeps the one it started with when the server loads new files.
class XmlRpcTlsServerContext {
public:
  // Null when the files cannot be used, or when this build cannot serve TLS, with the reason in
  // *why.
  static std::shared_ptr<XmlRpcTlsServerContext> load(const std::string& chainFile,
                                                      const std::string& keyFile, std::string* why);
  ~XmlRpcTlsServerContext();

  XmlRpcTlsServerContext(const XmlRpcTlsServerContext&) = delete;
  XmlRpcTlsServerContext& operator=(const XmlRpcTlsServerContext&) = delete;

  struct Impl;
  explicit XmlRpcTlsServerContext(std::unique_ptr<Impl> impl);
  Impl& impl() { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

class XmlRpcTls {
public:
  // Starts a client session on fd, a connected (or still connecting) non-blocking socket. host
  // goes out as the server name and is what the certificate must name. Null when the session
  // cannot be set up, with the reason in *why.
  static XmlRpcTls* start(int fd, const std::string& host, const XmlRpcTlsTrust& trust,
                          std::string* why);
  // Starts a server session on fd, an accepted non-blocking socket; the handshake is carried on
  // inside read and write. Null when the session cannot be set up, with the reason in *why.
  static XmlRpcTls* startServer(int fd, XmlRpcTlsServerContext& context, std::string* why);
  ~XmlRpcTls();

  XmlRpcTls(const XmlRpcTls&) = delete;
  XmlRpcTls& operator=(const XmlRpcTls&) = delete;

  // The contracts of XmlRpcSocket::nbRead and nbWrite, on the clear text; the handshake is
  // carried on inside them until it completes, so a refused certificate fails the first of them.
  bool read(std::string& s, bool* eof, std::size_t maxSize = std::string::npos);
  bool write(const std::string& s, int* bytesSoFar);

  // Whether clear text already taken off the socket waits to be read (the socket may not become
  // readable again for it).
  bool hasPending() const;

  // What the last read or write waits for from the socket before it can go on.
  bool wantsRead() const;
  bool wantsWrite() const;

  // Why the server's certificate was refused ("" while it was not).
  std::string verificationError() const;
  // Why the last operation failed: "certificate verification failed: REASON", the TLS layer's
  // reason, or the socket error when TLS has nothing to say.
  std::string errorText() const;

  // Sends the close-notify once, if the handshake completed. The socket stays open.
  void shutdown();

  struct Impl;

private:
  explicit XmlRpcTls(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCTLS_H
