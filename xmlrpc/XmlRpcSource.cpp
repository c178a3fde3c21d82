// Closing of an event source: its TLS session first, then its socket, then maybe the object.
#include "XmlRpcSource.h"

#include "XmlRpcSocket.h"
#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"

namespace XmlRpc {

XmlRpcSource::XmlRpcSource(int fd, bool deleteOnClose)
    : _ssl(false), _tls(nullptr), _fd(fd), _deleteOnClose(deleteOnClose), _keepOpen(false) {}

XmlRpcSource::~XmlRpcSource() {}

void XmlRpcSource::close() {
  // The close-notify goes out while the descriptor is still ours: once it is closed its number
  // may already belong to another file of the process.
  if (_tls != nullptr) {
    _tls->shutdown();
    delete _tls;
    _tls = nullptr;
  }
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
