// State machine of one server connection: header, body, response, then the next request or close.
#include "XmlRpcServerConnection.h"

#include "XmlRpcDispatch.h"
#include "XmlRpcServer.h"
#include "XmlRpcSocket.h"
#include "XmlRpcUtil.h"

#include <climits>

namespace XmlRpc {

XmlRpcServerConnection::XmlRpcServerConnection(int fd, XmlRpcServer* server, bool deleteOnClose)
    : XmlRpcSource(fd, deleteOnClose), _server(server), _connectionState(READ_HEADER),
      _contentLength(0), _bytesWritten(0), _keepAlive(true) {
  XmlRpcUtil::log(2, "XmlRpcServerConnection: new socket %d.", fd);
}

XmlRpcServerConnection::~XmlRpcServerConnection() {
  XmlRpcUtil::log(4, "XmlRpcServerConnection dtor.");
  // An answer the peer never took no longer waits.
  if (!_response.empty()) _server->responseDone(_response.size() - std::size_t(_bytesWritten));
  _server->removeConnection(this);
}

unsigned XmlRpcServerConnection::handleEvent(unsigned /*eventType*/) {
  _server->connectionActive(this);
  if (_connectionState == READ_HEADER && !readHeader()) return 0;
  if (_connectionState == READ_REQUEST && !readRequest()) return 0;
  if (_connectionState == WRITE_RESPONSE && !writeResponse()) return 0;
  return (_connectionState == WRITE_RESPONSE) ? XmlRpcDispatch::WritableEvent
                                              : XmlRpcDispatch::ReadableEvent;
}

bool XmlRpcServerConnection::readHeader() {
  bool eof = false;
  // Reading stops just past the largest header accepted, so an endless header costs no more.
  if (!XmlRpcSocket::nbRead(getfd(), _header, &eof, std::size_t(MaxHeaderSize) + 1)) {
    // A connection dropped between requests is no error worth reporting.
    if (!_header.empty())
      XmlRpcUtil::error("XmlRpcServerConnection::readHeader: error while reading header (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }

  XmlRpcUtil::log(4, "XmlRpcServerConnection::readHeader: read %d bytes.", int(_header.length()));

  if (!_headerScan.scan(_header, true)) {
    if (_header.size() > std::size_t(MaxHeaderSize)) {
      XmlRpcUtil::error(
          "XmlRpcServerConnection::readHeader: header too long (more than %d bytes).",
          MaxHeaderSize);
      return false;
    }
    if (eof) {
      XmlRpcUtil::log(4, "XmlRpcServerConnection::readHeader: EOF");
      if (!_header.empty())
        XmlRpcUtil::error("XmlRpcServerConnection::readHeader: EOF while reading header");
      return false;
    }
    return true;  // wait for more bytes
  }

  if (_headerScan.lengthPos() < 0) {
    XmlRpcUtil::error("XmlRpcServerConnection::readHeader: No Content-length specified");
    return false;
  }
  long long length = XmlRpcHttpHeader::parseNumber(_header, std::size_t(_headerScan.lengthPos()));
  if (length <= 0) {
    XmlRpcUtil::error("XmlRpcServerConnection::readHeader: Invalid Content-length specified (%d).",
                      length < INT_MIN ? INT_MIN : int(length));
    return false;
  }
  if (length > _server->getMaxContentLength()) {
    XmlRpcUtil::error(
        "XmlRpcServerConnection::readHeader: Content-length %lld exceeds the limit of %d bytes.",
        length, _server->getMaxContentLength());
    return false;
  }
  _contentLength = int(length);
  XmlRpcUtil::log(3, "XmlRpcServerConnection::readHeader: specified content length is %d.",
                  _contentLength);

  // Every byte after the header belongs to the body, NUL bytes included: cutting there would
  // leave the connection waiting for bytes that already arrived.
  std::size_t bodyPos = std::size_t(_headerScan.bodyPos());
  _request.assign(_header, bodyPos, std::string::npos);

  // HTTP/1.0 closes unless asked to keep alive; HTTP/1.1 keeps alive unless asked to close.
  // Only the header is looked at: the body may well contain the text "HTTP/1.0".
  bool http10 = _header.find("HTTP/1.0") < bodyPos;
  long connection = _headerScan.connectionPos();
  if (http10)
    _keepAlive = connection >= 0 &&
                 XmlRpcHttpHeader::matchesNoCase(_header, std::size_t(connection), "keep-alive", 10);
  else
    _keepAlive = !(connection >= 0 &&
                   XmlRpcHttpHeader::matchesNoCase(_header, std::size_t(connection), "close", 5));
  XmlRpcUtil::log(3, "KeepAlive: %d", _keepAlive ? 1 : 0);

  _header.clear();
  _headerScan.reset();
  _connectionState = READ_REQUEST;
  return true;
}

bool XmlRpcServerConnection::readRequest() {
  if (int(_request.length()) < _contentLength) {
    bool eof = false;
    if (!XmlRpcSocket::nbRead(getfd(), _request, &eof, std::size_t(_contentLength))) {
      XmlRpcUtil::error("XmlRpcServerConnection::readRequest: read error (%s).",
                        XmlRpcSocket::getErrorMsg().c_str());
      return false;
    }
    if (int(_request.length()) < _contentLength) {
      if (eof) {
        XmlRpcUtil::error("XmlRpcServerConnection::readRequest: EOF while reading request");
        return false;
      }
      return true;  // wait for more bytes
    }
  }

  XmlRpcUtil::log(3, "XmlRpcServerConnection::readRequest read %d bytes.", int(_request.length()));
  _connectionState = WRITE_RESPONSE;
  return true;
}

bool XmlRpcServerConnection::writeResponse() {
  if (_response.empty()) {
    executeRequest();
    _bytesWritten = 0;
    if (_response.empty()) {
      XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: empty response.");
      return false;
    }
    _server->admitResponse(_response);
  }

  int before = _bytesWritten;
  bool written = XmlRpcSocket::nbWrite(getfd(), _response, &_bytesWritten);
  _server->responseDone(std::size_t(_bytesWritten - before));
  if (!written) {
    XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: write error (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  XmlRpcUtil::log(3, "XmlRpcServerConnection::writeResponse: wrote %d of %d bytes.", _bytesWritten,
                  int(_response.length()));

  if (_bytesWritten == int(_response.length())) {
    _header.clear();
    _request.clear();
    _response.clear();
    _connectionState = READ_HEADER;
    return _keepAlive;
  }
  return true;  // the rest goes out when the socket is writable again
}

void XmlRpcServerConnection::executeRequest() { _response = _server->executeRequest(_request); }

}  // namespace XmlRpc
