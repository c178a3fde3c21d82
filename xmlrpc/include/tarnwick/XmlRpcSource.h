// Base of every object of the XML-RPC library that owns a socket and reacts to its events: the
// client, the server's listening socket and each server connection. Holds the TLS session of a
// client or of a server connection.
#ifndef XMLRPC_XMLRPCSOURCE_H
#define XMLRPC_XMLRPCSOURCE_H

namespace XmlRpc {

class XmlRpcTls;

class XmlRpcSource {
public:
  // deleteOnClose: close() deletes the object (for sources nobody else holds on to).
  XmlRpcSource(int fd = -1, bool deleteOnClose = false);
  // Does not close the socket: owners call close() first.
  virtual ~XmlRpcSource();

  XmlRpcSource(const XmlRpcSource&) = delete;
  XmlRpcSource& operator=(const XmlRpcSource&) = delete;

  int getfd() const { return _fd; }
  void setfd(int fd) { _fd = fd; }

  // A kept-open source is not closed by the dispatcher when it stops watching it.
  bool getKeepOpen() const { return _keepOpen; }
  void setKeepOpen(bool b = true) { _keepOpen = b; }

  // Releases the TLS session, closes the socket, and deletes the object if it was made with
  // deleteOnClose (then nobody may touch it afterwards). Safe to call twice.
  virtual void close();

  // Called by the dispatcher with exactly one event bit; returns the events wanted next, 0 to
  // leave the dispatcher.
  virtual unsigned handleEvent(unsigned eventType) = 0;

  // TLS: _ssl is the client's choice; a server connection has a session when its server serves
  // TLS.
  bool _ssl;
  XmlRpcTls* _tls;  // the session on the socket; owned, null when none

private:
  int _fd;
  bool _deleteOnClose;
  bool _keepOpen;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSOURCE_H
