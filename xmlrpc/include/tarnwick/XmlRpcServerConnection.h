// One accepted connection of an XML-RPC server: reads HTTP requests, has the server answer each
// in the order they came (pipelined ones included), and keeps the connection while keep-alive
// holds.
#ifndef XMLRPC_XMLRPCSERVERCONNECTION_H
#define XMLRPC_XMLRPCSERVERCONNECTION_H

#include <string>

#include "XmlRpcHttpReader.h"
#include "XmlRpcSource.h"

namespace XmlRpc {

class XmlRpcServer;

class XmlRpcServerConnection : public XmlRpcSource {
public:
  // Largest request header accepted; a longer one closes the connection.
  static const int MaxHeaderSize = XmlRpcHttpReader::MaxHeaderSize;

  XmlRpcServerConnection(int fd, XmlRpcServer* server, bool deleteOnClose = false);
  ~XmlRpcServerConnection() override;

  unsigned handleEvent(unsigned eventType) override;

protected:
  // Reads what the socket holds (when fromSocket) and goes on with the current request; false
  // when the connection is to be closed.
  bool readRequest(bool fromSocket);
  bool writeResponse();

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

private:
  XmlRpcHttpReader _reader;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVERCONNECTION_H
