// Closing of an event source: its TLS session first, then its socket, then maybe the object.
#include "XmlRpcSource.h"

#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"

#ifndef XMLRPC_WITHOUT_OPENSSL
#include <openssl/ssl.h>
#endif

namespace XmlRpc {

XmlRpcSource::XmlRpcSource(int fd, bool deleteOnClose)
    : _ssl(false), _ssl_ctx(nullptr), _ssl_ssl(nullptr), _ssl_meth(nullptr), _fd(fd),
      _deleteOnClose(deleteOnClose), _keepOpen(false) {}

XmlRpcSource::~XmlRpcSource() {}

void XmlRpcSource::close() {
  // The close-notify goes out while the descriptor is still ours: once it is closed its number
  // may already belong to another file of the process.
#ifndef XMLRPC_WITHOUT_OPENSSL
  if (_ssl_ssl != nullptr) {
    XmlRpcSocket::tlsShutdown(_ssl_ssl);
    SSL_free(_ssl_ssl);
    _ssl_ssl = nullptr;
  }
  if (_ssl_ctx != nullptr) {
    SSL_CTX_free(_ssl_ctx);
    _ssl_ctx = nullptr;
  }
#endif
  if (_fd != -1) {
    XmlRpcUtil::log(2, "XmlRpcSource::close: closing socket %d.", _fd);
    XmlRpcSocket::close(_fd);
    XmlRpcUtil::log(2, "XmlRpcSource::close: done closing socket %d.", _fd);
    _fd = -1;
  }
  if (_deleteOnClose) {
    XmlRpcUtil::log(2, "XmlRpcSource::close: deleting this");
    _deleteOnClose = false;
    delete this;
  }
}

}  // namespace XmlRpc
