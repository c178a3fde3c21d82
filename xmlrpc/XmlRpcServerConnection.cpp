// State machine of one server connection: requests read and answered one after the other, in
// the order they arrived, until the peer leaves or asks to close.
#include "XmlRpcServerConnection.h"

#include "XmlRpcDispatch.h"
#include "XmlRpcServer.h"
#include "XmlRpcSocket.h"
#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"

namespace XmlRpc {

namespace {
const XmlRpcHttpTexts kServerTexts = {
    "XmlRpcServerConnection::readHeader: header too long (more than %d bytes).",
    "XmlRpcServerConnection::readHeader: EOF while reading header",
    "XmlRpcServerConnection::readHeader: No Content-length specified",
    "XmlRpcServerConnection::readHeader: Invalid Content-length specified (%d).",
    "XmlRpcServerConnection::readHeader: Content-length %lld exceeds the limit of %d bytes.",
    "XmlRpcServerConnection::readRequest: EOF while reading request",
    "XmlRpcServerConnection: bad request (%s).",
    "XmlRpcServerConnection::readHeader: specified content length is %d.",
    3,
};
}  // namespace

XmlRpcServerConnection::XmlRpcServerConnection(int fd, XmlRpcServer* server, bool deleteOnClose)
    : XmlRpcSource(fd, deleteOnClose),
      _server(server),
      _connectionState(READ_HEADER),
      _bytesWritten(0),
      _keepAlive(true),
      _peerClosed(false),
      _heldForCommit(false),
      _holdUntil(0.0),
      _buffered(0),
      _starved(false),
      _headerSince(0.0),
      _bodySince(0.0),
      _bodyRead(0),
      _idleSince(0.0),
      _reader(kServerTexts) {
  XmlRpcUtil::log(2, "XmlRpcServerConnection: new socket %d.", fd);
}

XmlRpcServerConnection::~XmlRpcServerConnection() {
  XmlRpcUtil::log(4, "XmlRpcServerConnection dtor.");
  // An answer the peer never took no longer waits.
  if (!_response.empty()) _server->responseDone(_response.size() - std::size_t(_bytesWritten));
  _server->removeConnection(this);
}

unsigned XmlRpcServerConnection::handleEvent(unsigned /*eventType*/) {
  if (held()) return XmlRpcDispatch::Paused;
  _server->connectionActive(this);
  return serve(true);
}

unsigned XmlRpcServerConnection::resume() {
  _heldForCommit = false;
  _holdUntil = 0.0;
  return serve(false);
}

unsigned XmlRpcServerConnection::waitFor(unsigned base) const {
  if (_tls != nullptr && _tls->wantsWrite()) return XmlRpcDispatch::WritableEvent;
  if (_tls != nullptr && _tls->wantsRead()) return XmlRpcDispatch::ReadableEvent;
  return base;
}

unsigned XmlRpcServerConnection::serve(bool fromSocket) {
  // One read per event; the requests it brought in are answered one after the other, as far as
  // the socket takes the answers without waiting.
  for (;;) {
    if (_connectionState != WRITE_RESPONSE) {
      if (!readRequest(fromSocket)) return 0;
      if (_starved) return XmlRpcDispatch::Paused;
      if (_connectionState != WRITE_RESPONSE) return waitFor(XmlRpcDispatch::ReadableEvent);
    }
    if (_response.empty()) {
      executeRequest();
      // Answered, the request is done with: it does not wait beside its answer.
      std::string().swap(_request);
      _server->buffersChanged(this);
      _bytesWritten = 0;
      if (_response.empty()) {
        XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: empty response.");
        return 0;
      }
      _server->admitResponse(_response);
      if (held()) return XmlRpcDispatch::Paused;
    }
    if (!writeResponse()) return 0;
    if (_connectionState == WRITE_RESPONSE) return waitFor(XmlRpcDispatch::WritableEvent);
    fromSocket = false;
  }
}

bool XmlRpcServerConnection::readRequest(bool fromSocket) {
  // TLS may hold clear text it took off the socket already, which no event will announce.
  if ((fromSocket || (_tls != nullptr && _tls->hasPending())) && !_peerClosed) {
    if (!_server->roomToRead(this)) return true;
    _reader.setMaxBodySize(_server->getMaxContentLength());
    _reader.setKeepHeader(_server->readsHeaders());
    _reader.setBodilessRequests(_server->servesPages());
    std::string& input = _reader.input();
    std::size_t before = input.size();
    bool eof = false;
    bool read = _tls != nullptr ? _tls->read(input, &eof, _reader.readLimit())
                                : XmlRpcSocket::nbRead(getfd(), input, &eof, _reader.readLimit());
    // A step that ends inside a TLS record leaves the rest of the record decrypted in the
    // session, off the socket: when it was the last of what the peer sent, no event would ever
    // tell of it. It is taken with the step (a record at most; the socket is not read for it).
    while (read && !eof && _tls != nullptr && _tls->hasPending())
      read = _tls->read(input, &eof, input.size() + 1);
    if (!read) {
      // A connection dropped between requests is no error worth reporting.
      if (_reader.started()) {
        if (_reader.inHeader())
          XmlRpcUtil::error("XmlRpcServerConnection::readHeader: error while reading header (%s).",
                            errorText().c_str());
        else
          XmlRpcUtil::error("XmlRpcServerConnection::readRequest: read error (%s).",
                            errorText().c_str());
      } else if (_tls != nullptr) {
        // A failed handshake (a plain HTTP request on the TLS port, say) concerns this peer only.
        XmlRpcUtil::log(2, "XmlRpcServerConnection: TLS from %s failed (%s).",
                        _peer.peerAddress.c_str(), errorText().c_str());
      }
      return false;
    }
    _peerClosed = eof;
    const std::size_t got = input.size() - before;
    if (got > 0) {
      if (_headerSince == 0.0 && _reader.inHeader()) {
        _headerSince = _server->now();
        _server->deadlineAt(_headerSince + _server->getHeaderTimeout());
      }
    }
    XmlRpcUtil::log(4, "XmlRpcServerConnection::readRequest: read %d bytes.",
                    int(input.size() - before));
  }

  switch (_reader.parse(_peerClosed)) {
    case XmlRpcHttpReader::NeedMore:
      _connectionState = _reader.inHeader() ? READ_HEADER : READ_REQUEST;
      if (!_reader.inHeader() && _bodySince == 0.0) {
        _bodySince = _server->now();
        _server->deadlineAt(_bodySince + _server->getBodyGrace());
      }
      // Body bytes that came in one read with the header (or were pipelined behind an earlier
      // request) count towards the pace as much as those that follow.
      if (!_reader.inHeader()) _bodyRead = _reader.bodyArrived();
      _server->buffersChanged(this);
      return true;
    case XmlRpcHttpReader::Ended:
      XmlRpcUtil::log(4, "XmlRpcServerConnection::readHeader: EOF");
      return false;
    case XmlRpcHttpReader::Failed:
      if (_reader.framedTwice()) {
        // Told why (as far as the socket takes it at once), a proxy in front does not go on
        // framing the bytes that follow its own way.
        sendLast("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-length: 0\r\n\r\n");
      }
      return false;
    case XmlRpcHttpReader::Complete:
      break;
  }
  _request = std::move(_reader.body());
  _reader.releaseMemory(XmlRpcServer::SmallBuffer);
  _headerSince = 0.0;
  _bodySince = 0.0;
  _server->buffersChanged(this);
  _keepAlive = _reader.keepAlive();
  XmlRpcUtil::log(3, "KeepAlive: %d", _keepAlive ? 1 : 0);
  XmlRpcUtil::log(3, "XmlRpcServerConnection::readRequest read %d bytes.", int(_request.length()));
  _connectionState = WRITE_RESPONSE;
  return true;
}

bool XmlRpcServerConnection::writeResponse() {
  int before = _bytesWritten;
  bool written = _tls != nullptr ? _tls->write(_response, &_bytesWritten)
                                 : XmlRpcSocket::nbWrite(getfd(), _response, &_bytesWritten);
  _server->responseDone(std::size_t(_bytesWritten - before));
  if (!written) {
    XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: write error (%s).",
                      errorText().c_str());
    return false;
  }
  XmlRpcUtil::log(3, "XmlRpcServerConnection::writeResponse: wrote %d of %d bytes.", _bytesWritten,
                  int(_response.length()));

  if (_bytesWritten == int(_response.length())) {
    std::string().swap(_request);
    if (_response.capacity() > XmlRpcServer::SmallBuffer)
      std::string().swap(_response);
    else
      _response.clear();
    _reader.next();
    _reader.releaseMemory(XmlRpcServer::SmallBuffer);
    _idleSince = _server->now();
    if (_reader.hasMore()) {
      // A pipelined request has begun already.
      _headerSince = _idleSince;
      _server->deadlineAt(_headerSince + _server->getHeaderTimeout());
    }
    _server->buffersChanged(this);
    _connectionState = READ_HEADER;
    return _keepAlive;
  }
  return true;  // the rest goes out when the socket is writable again
}

std::size_t XmlRpcServerConnection::bufferBytes() const {
  return _reader.bufferBytes() + _request.capacity();
}

void XmlRpcServerConnection::sendLast(const std::string& answer) {
  int written = 0;
  (void)(_tls != nullptr ? _tls->write(answer, &written)
                         : XmlRpcSocket::nbWrite(getfd(), answer, &written));
}

std::string XmlRpcServerConnection::errorText() const {
  return _tls != nullptr ? _tls->errorText() : XmlRpcSocket::getErrorMsg();
}

void XmlRpcServerConnection::executeRequest() { _server->answerRequest(this); }

}  // namespace XmlRpc
