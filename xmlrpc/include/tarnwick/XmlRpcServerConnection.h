// One accepted connection of an XML-RPC server: reads an HTTP request, has the server answer it,
// writes the response, and keeps the connection for the next request while keep-alive holds.
#ifndef XMLRPC_XMLRPCSERVERCONNECTION_H
#define XMLRPC_XMLRPCSERVERCONNECTION_H

#include <string>

#include "XmlRpcHttp.h"
#include "XmlRpcSource.h"

namespace XmlRpc {

class XmlRpcServer;

class XmlRpcServerConnection : public XmlRpcSource {
public:
  // Largest request header accepted; a longer one closes the connection.
  static const int MaxHeaderSize = 64 * 1024;

  XmlRpcServerConnection(int fd, XmlRpcServer* server, bool deleteOnClose = false);
  ~XmlRpcServerConnection() override;

  unsigned handleEvent(unsigned eventType) override;

protected:
  bool readHeader();
  bool readRequest();
  bool writeResponse();

  // Sets _response to the server's answer to _request.
  virtual void executeRequest();

  XmlRpcServer* _server;

  enum ServerConnectionState { READ_HEADER, READ_REQUEST, WRITE_RESPONSE };
  ServerConnectionState _connectionState;

  std::string _header;
  int _contentLength;
  std::string _request;
  std::string _response;
  int _bytesWritten;
  bool _keepAlive;

private:
  XmlRpcHttpHeader _headerScan;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVERCONNECTION_H
