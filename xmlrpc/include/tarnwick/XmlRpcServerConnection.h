// One accepted connection of an XML-RPC server: reads HTTP requests (through TLS when the server
// serves it), has the server answer each in the order they came (pipelined ones included), holds
// an answer for as long as the server says, and keeps the connection while keep-alive holds.
#ifndef XMLRPC_XMLRPCSERVERCONNECTION_H
#define XMLRPC_XMLRPCSERVERCONNECTION_H

#include <map>
#include <string>

#include "XmlRpcHttpReader.h"
#include "XmlRpcServer.h"
#include "XmlRpcSource.h"

namespace XmlRpc {

class XmlRpcServerConnection : public XmlRpcSource {
public:
  // Largest request header accepted; a longer one closes the connection.
  static const int MaxHeaderSize = XmlRpcHttpReader::MaxHeaderSize;

  XmlRpcServerConnection(int fd, XmlRpcServer* server, bool deleteOnClose = false);
  ~XmlRpcServerConnection() override;

  unsigned handleEvent(unsigned eventType) override;

  // The peer's address and whether the connection speaks TLS, set when it is accepted.
  const XmlRpcCallContext& peer() const { return _peer; }

protected:
  // Reads what the socket holds (when fromSocket) and goes on with the current request; false
  // when the connection is to be closed.
  bool readRequest(bool fromSocket);
  bool writeResponse();
  // Reads, answers and writes as far as the socket and the holds allow; the events wanted next,
  // 0 when the connection is to be closed.
  unsigned serve(bool fromSocket);
  // The events wanted while waiting for base (read or write), or what TLS waits for instead.
  unsigned waitFor(unsigned base) const;
  // The socket's or TLS's reason for the last failure.
  std::string errorText() const;
  bool held() const { return _heldForCommit || _holdUntil > 0.0; }
  // After the server released the held answer: serve on.
  unsigned resume();

  // Sets _response to the server's answer to _request.
  virtual void executeRequest();

  XmlRpcServer* _server;

  // READ_HEADER: no request, or one whose header is not complete; READ_REQUEST: its body is
  // on its way; WRITE_RESPONSE: the answer is being written.
  enum ServerConnectionState { READ_HEADER, READ_REQUEST, WRITE_RESPONSE };
  ServerConnectionState _connectionState;

  std::string _request;
  std::string _response;
  int _bytesWritten;
  bool _keepAlive;
  // The peer has ended its side: the requests already received are still answered.
  bool _peerClosed;

  XmlRpcCallContext _peer;
  // The answer waits for the server's next commit, or until _holdUntil (0: not).
  bool _heldForCommit;
  double _holdUntil;
  std::multimap<double, XmlRpcServerConnection*>::iterator _delayedAt;

  // Bytes its request buffers hold, as the server counts them.
  std::size_t _buffered;
  // Not read from until the server has room under its request memory limit.
  bool _starved;
  // When the current request's header began to be awaited (accepted, or its first byte came);
  // 0 between requests.
  double _headerSince;
  // When the current request's body began (0: not in a body), and its bytes received so far
  // (those that came with the header included).
  double _bodySince;
  std::size_t _bodyRead;
  // When its last answer went out (or it was accepted): since then it waits for the peer.
  double _idleSince;
  // The bytes its request buffers take.
  std::size_t bufferBytes() const;
  // Writes a last answer before the connection closes, as far as the socket takes it at once.
  void sendLast(const std::string& answer);

private:
  friend class XmlRpcServer;
  XmlRpcHttpReader _reader;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVERCONNECTION_H
