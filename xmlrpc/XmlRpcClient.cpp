// XML-RPC client: request generation, the connection state machine driven by its own dispatcher,
// the one reconnection of a call, TLS with certificate and host checks, and response parsing.
#include "XmlRpcClient.h"

#include "XmlRpcSocket.h"
#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"
#include "base64.h"

#include <climits>
#include <cstdio>
#include <iterator>
#include <vector>

namespace XmlRpc {

const char XmlRpcClient::REQUEST_BEGIN[] = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>";
const char XmlRpcClient::REQUEST_END_METHODNAME[] = "</methodName>\r\n";
const char XmlRpcClient::PARAMS_TAG[] = "<params>";
const char XmlRpcClient::PARAMS_ETAG[] = "</params>";
const char XmlRpcClient::PARAM_TAG[] = "<param>";
const char XmlRpcClient::PARAM_ETAG[] = "</param>";
const char XmlRpcClient::REQUEST_END[] = "</methodCall>\r\n";
const char XmlRpcClient::METHODRESPONSE_TAG[] = "<methodResponse>";
const char XmlRpcClient::FAULT_TAG[] = "<fault>";

namespace {
// Clears a flag on every way out of a scope.
class ClearFlagOnExit {
public:
  explicit ClearFlagOnExit(bool& flag) : _flag(flag) {}
  ~ClearFlagOnExit() { _flag = false; }
  ClearFlagOnExit(const ClearFlagOnExit&) = delete;
  ClearFlagOnExit& operator=(const ClearFlagOnExit&) = delete;

private:
  bool& _flag;
};
}  // namespace

void XmlRpcClient::init(const char* host, int port, const char* uri, bool emptyUriIsDefault,
                        bool ssl) {
  _connectionState = NO_CONNECTION;
  _host = host;
  _port = port;
  if (uri == nullptr || (emptyUriIsDefault && *uri == '\0'))
    _uri = "/RPC2";
  else
    _uri = uri;
  _sendAttempts = 0;
  _bytesWritten = 0;
  _executing = false;
  _eof = false;
  _isFault = false;
  _contentLength = 0;
  _ssl = ssl;
  _maxContentLength = DefaultMaxContentLength;
  _exchangeOver = false;
  // The client's own dispatcher must never close it: the connection outlives each call.
  setKeepOpen(true);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* uri) : XmlRpcSource(-1, false) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d.", host, port);
  init(host, port, uri, true, false);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* uri, bool ssl)
    : XmlRpcSource(-1, false) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d.", host, port);
  init(host, port, uri, true, ssl);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* login, const char* password,
                           const char* uri)
    : XmlRpcSource(-1, false) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d, login %s.", host, port, login);
  init(host, port, uri, false, false);
  _login = login;
  _password = password;
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* login, const char* password,
                           const char* uri, bool ssl)
    : XmlRpcSource(-1, false) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d, login %s.", host, port, login);
  init(host, port, uri, false, ssl);
  _login = login;
  _password = password;
}

XmlRpcClient::~XmlRpcClient() {
  XmlRpcUtil::log(1, "XmlRpcClient dtor client: host %s, port %d.", _host.c_str(), _port);
  if (_connectionState != NO_CONNECTION || getfd() != -1 || _tls != nullptr) close();
}

void XmlRpcClient::close() {
  XmlRpcUtil::log(4, "XmlRpcClient::close: fd %d.", getfd());
  _connectionState = NO_CONNECTION;
  _exchangeOver = true;
  _disp.exit();
  _disp.removeSource(this);
  if (_ssl && _tls != nullptr) {
    XmlRpcUtil::log(4, "XmlRpcClient::close: before SSL_shutdown");
    _tls->shutdown();
    XmlRpcUtil::log(4, "XmlRpcClient::close: after SSL_shutdown");
  }
  // Releases the session and the context (once each) and closes the descriptor.
  XmlRpcSource::close();
  if (_ssl) {
    XmlRpcUtil::log(4, "XmlRpcClient::close: before SSL_free(_ssl_ssl)");
    XmlRpcUtil::log(4, "XmlRpcClient::close: before SSL_CTX_free(_ssl_ctx)");
    XmlRpcUtil::log(4, "XmlRpcClient::close: SSL shutdown successful!");
  }
}

bool XmlRpcClient::execute(const char* method, const XmlRpcValue& params, XmlRpcValue& result) {
  return execute(method, params, result, -1.0);
}

bool XmlRpcClient::execute(const char* method, const XmlRpcValue& params, XmlRpcValue& result,
                           double timeout) {
  XmlRpcUtil::log(1, "XmlRpcClient::execute: method %s (_connectionState %d).", method,
                  _connectionState);

  // A call from inside a call (a handler, a log or error sink) would corrupt the exchange.
  if (_executing) return false;
  _executing = true;
  ClearFlagOnExit cf(_executing);

  _sendAttempts = 0;
  _isFault = false;

  if (!setupConnection()) return false;
  if (!generateRequest(method, params)) return false;

  result.clear();
  _exchangeOver = false;
  _disp.work(timeout < 0.0 ? -1.0 : timeout);

  if (!_exchangeOver) {
    // Out of time (or the wait itself failed, which has been reported): the exchange is left
    // half-done, so the connection cannot carry another call.
    if (timeout >= 0.0)
      XmlRpcUtil::error("Error in XmlRpcClient::execute: no response to %s within %g seconds.",
                        method, timeout);
    close();
    return false;
  }
  if (_connectionState != IDLE || !parseResponse(result)) return false;

  XmlRpcUtil::log(1, "XmlRpcClient::execute: method %s completed.", method);
  _response.clear();
  return true;
}

bool XmlRpcClient::setupConnection() {
  // An exchange that failed half-way, or a connection the server closed, cannot be reused.
  if ((_connectionState != NO_CONNECTION && _connectionState != IDLE) || _eof) close();

  _eof = false;
  if (_connectionState == NO_CONNECTION && !doConnect()) return false;

  _connectionState = WRITE_REQUEST;
  _bytesWritten = 0;

  _disp.removeSource(this);
  _disp.addSource(this, XmlRpcDispatch::WritableEvent | XmlRpcDispatch::Exception);
  return true;
}

bool XmlRpcClient::doConnect() {
  int fd = XmlRpcSocket::socket();
  if (fd < 0) {
    XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not create socket (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }

  XmlRpcUtil::log(3, "XmlRpcClient::doConnect: fd %d.", fd);
  setfd(fd);

  if (!XmlRpcSocket::setNonBlocking(fd)) {
    close();
    XmlRpcUtil::error(
        "Error in XmlRpcClient::doConnect: Could not set socket to non-blocking IO mode (%s).",
        XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }

  if (!XmlRpcSocket::connect(fd, _host, _port)) {
    int err = XmlRpcSocket::getError();
    close();
    XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not connect to server (%s).",
                      XmlRpcSocket::getErrorMsg(err).c_str());
    return false;
  }

  if (_ssl && !setupTls(fd)) return false;
  return true;
}

bool XmlRpcClient::setupTls(int fd) {
  XmlRpcTlsTrust trust;
  trust.caFile = _tlsCaFile;
  trust.caPath = _tlsCaPath;
  trust.insecureNoVerify = _tlsInsecureNoVerify;
  std::string why;
  _tls = XmlRpcTls::start(fd, _host, trust, &why);
  if (_tls == nullptr) {
    // Never fall back to clear text: the call fails, and says why.
    close();
    XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not set up TLS (%s).", why.c_str());
    return false;
  }
  return true;
}

bool XmlRpcClient::readSome(std::string& s, std::size_t maxSize) {
  if (_tls != nullptr) return _tls->read(s, &_eof, maxSize);
  return XmlRpcSocket::nbRead(getfd(), s, &_eof, maxSize);
}

bool XmlRpcClient::writeSome() {
  if (_tls != nullptr) return _tls->write(_request, &_bytesWritten);
  return XmlRpcSocket::nbWrite(getfd(), _request, &_bytesWritten);
}

std::string XmlRpcClient::lastErrorText() {
  return _tls != nullptr ? _tls->errorText() : XmlRpcSocket::getErrorMsg();
}

unsigned XmlRpcClient::wantedEvents() {
  if (_connectionState == WRITE_REQUEST) {
    // A TLS handshake inside the first write may have to wait for the server's answer.
    if (_tls != nullptr && _tls->wantsRead()) return XmlRpcDispatch::ReadableEvent;
    return XmlRpcDispatch::WritableEvent;
  }
  if (_tls != nullptr && _tls->wantsWrite())
    return XmlRpcDispatch::ReadableEvent | XmlRpcDispatch::WritableEvent;
  return XmlRpcDispatch::ReadableEvent;
}

unsigned XmlRpcClient::handleEvent(unsigned eventType) {
  if (eventType == XmlRpcDispatch::Exception) {
    // The pending error of the socket says why (a refused connect, a reset).
    int err = XmlRpcSocket::getSocketError(getfd());
    std::string why = err != 0 ? XmlRpcSocket::getErrorMsg(err) : XmlRpcSocket::getErrorMsg();
    if (_connectionState == WRITE_REQUEST && _bytesWritten == 0)
      XmlRpcUtil::error("Error in XmlRpcClient::handleEvent: could not connect to server (%s).",
                        why.c_str());
    else
      XmlRpcUtil::error("Error in XmlRpcClient::handleEvent (state %d): %s.", _connectionState,
                        why.c_str());
    _exchangeOver = true;
    return 0;
  }

  if ((_connectionState == WRITE_REQUEST && !writeRequest()) ||
      (_connectionState == READ_HEADER && !readHeader()) ||
      (_connectionState == READ_RESPONSE && !readResponse())) {
    _exchangeOver = true;
    return 0;
  }
  return wantedEvents();
}

bool XmlRpcClient::generateRequest(const char* methodName, const XmlRpcValue& params) {
  std::string body = REQUEST_BEGIN;
  body += methodName;
  body += REQUEST_END_METHODNAME;

  if (params.valid()) {
    body += PARAMS_TAG;
    if (params.getType() == XmlRpcValue::TypeArray) {
      for (int i = 0; i < params.size(); ++i) {
        body += PARAM_TAG;
        body += params[i].toXml();
        body += PARAM_ETAG;
      }
    } else {
      body += PARAM_TAG;
      body += params.toXml();
      body += PARAM_ETAG;
    }
    body += PARAMS_ETAG;
  }
  body += REQUEST_END;

  std::string header = generateHeader(body);
  XmlRpcUtil::log(4, "XmlRpcClient::generateRequest: header is %d bytes, content-length is %d.",
                  int(header.length()), int(body.length()));

  _request = header + body;
  return true;
}

std::string XmlRpcClient::generateHeader(const std::string& body) {
  std::string header = "POST " + _uri + " HTTP/1.1\r\nUser-Agent: ";
  header += XMLRPC_VERSION;
  header += "\r\nHost: ";
  header += _host;

  char buff[40];
  std::snprintf(buff, sizeof buff, ":%d\r\n", _port);
  header += buff;

  if (!_login.empty()) {
    std::string credentials = _login + ":" + _password;
    std::vector<char> encoded;
    int state = 0;
    base64<char> encoder;
    encoder.put(credentials.begin(), credentials.end(), std::back_inserter(encoded), state,
                base64<char>::crlf());
    // One line however long the credentials: the encoder breaks its output every 72 characters.
    std::string value;
    value.reserve(encoded.size());
    for (char c : encoded)
      if (c != '\r' && c != '\n') value += c;
    header += "Authorization: Basic " + value + "\r\n";
  }

  header += "Content-Type: text/xml\r\nContent-length: ";
  std::snprintf(buff, sizeof buff, "%d\r\n\r\n", int(body.size()));
  return header + buff;
}

bool XmlRpcClient::writeRequest() {
  if (_bytesWritten == 0)
    XmlRpcUtil::log(5, "XmlRpcClient::writeRequest (attempt %d):\n%s\n", _sendAttempts + 1,
                    _request.c_str());

  if (!writeSome()) {
    XmlRpcUtil::error("Error in XmlRpcClient::writeRequest: write error (%s).",
                      lastErrorText().c_str());
    return false;
  }

  XmlRpcUtil::log(3, "XmlRpcClient::writeRequest: wrote %d of %d bytes.", _bytesWritten,
                  int(_request.length()));

  if (_bytesWritten == int(_request.length())) {
    _header.clear();
    _response.clear();
    _headerScan.reset();
    _connectionState = READ_HEADER;
  }
  return true;
}

bool XmlRpcClient::readHeader() {
  // Reading stops just past the largest header accepted; the rest waits in the socket.
  bool readOk = readSome(_header, std::size_t(MaxHeaderSize) + 1);
  if (!readOk || (_eof && _header.empty())) {
    // The server may have closed a kept-open connection: send the request once more.
    if (getKeepOpen() && _header.empty() && _sendAttempts++ == 0) {
      XmlRpcUtil::log(4, "XmlRpcClient::readHeader: re-trying connection");
      XmlRpcSource::close();
      _connectionState = NO_CONNECTION;
      _eof = false;
      return setupConnection();
    }
    XmlRpcUtil::error("Error in XmlRpcClient::readHeader: error while reading header (%s) on fd %d.",
                      lastErrorText().c_str(), getfd());
    return false;
  }

  XmlRpcUtil::log(4, "XmlRpcClient::readHeader: client has read %d bytes", int(_header.length()));

  if (!_headerScan.scan(_header, false)) {
    if (_header.size() > std::size_t(MaxHeaderSize)) {
      XmlRpcUtil::error("Error in XmlRpcClient::readHeader: header too long (more than %d bytes)",
                        MaxHeaderSize);
      return false;
    }
    if (_eof) {
      XmlRpcUtil::error("Error in XmlRpcClient::readHeader: EOF while reading header");
      return false;
    }
    return true;  // wait for more bytes
  }

  if (_headerScan.lengthPos() < 0) {
    XmlRpcUtil::error("Error XmlRpcClient::readHeader: No Content-length specified");
    return false;
  }
  long long length = XmlRpcHttpHeader::parseNumber(_header, std::size_t(_headerScan.lengthPos()));
  if (length <= 0) {
    XmlRpcUtil::error("Error in XmlRpcClient::readHeader: Invalid Content-length specified (%d).",
                      length < INT_MIN ? INT_MIN : int(length));
    return false;
  }
  if (length > _maxContentLength) {
    XmlRpcUtil::error(
        "Error in XmlRpcClient::readHeader: Content-length %lld exceeds the limit of %d bytes.",
        length, _maxContentLength);
    return false;
  }
  _contentLength = int(length);
  XmlRpcUtil::log(4, "client read content length: %d", _contentLength);

  // Every byte after the header belongs to the body, NUL bytes included: cutting there would
  // leave the call waiting for bytes that were already received.
  _response.assign(_header, std::size_t(_headerScan.bodyPos()), std::string::npos);
  _header.clear();
  _connectionState = READ_RESPONSE;
  return true;
}

bool XmlRpcClient::readResponse() {
  if (int(_response.length()) < _contentLength) {
    if (!readSome(_response, std::size_t(_contentLength))) {
      XmlRpcUtil::error("Error in XmlRpcClient::readResponse: read error (%s).",
                        lastErrorText().c_str());
      return false;
    }
    if (int(_response.length()) < _contentLength) {
      if (_eof) {
        XmlRpcUtil::error("Error in XmlRpcClient::readResponse: EOF while reading response");
        return false;
      }
      return true;
    }
  }

  XmlRpcUtil::log(3, "XmlRpcClient::readResponse (read %d bytes)", int(_response.length()));
  XmlRpcUtil::log(5, "response:\n%s", _response.c_str());

  _connectionState = IDLE;
  return false;  // the exchange is over: leave the dispatcher
}

bool XmlRpcClient::parseResponse(XmlRpcValue& result) {
  int offset = 0;
  if (!XmlRpcUtil::findTag(METHODRESPONSE_TAG, _response, &offset)) {
    XmlRpcUtil::error(
        "Error in XmlRpcClient::parseResponse: Invalid response - no methodResponse. Response:\n%s",
        _response.c_str());
    return false;
  }

  if ((XmlRpcUtil::nextTagIs(PARAMS_TAG, _response, &offset) &&
       XmlRpcUtil::nextTagIs(PARAM_TAG, _response, &offset)) ||
      (XmlRpcUtil::nextTagIs(FAULT_TAG, _response, &offset) && (_isFault = true))) {
    if (!result.fromXml(_response, &offset)) {
      XmlRpcUtil::error(
          "Error in XmlRpcClient::parseResponse: Invalid response value. Response:\n%s",
          _response.c_str());
      _response.clear();
      return false;
    }
  } else {
    XmlRpcUtil::error(
        "Error in XmlRpcClient::parseResponse: Invalid response - no param or fault tag. "
        "Response:\n%s",
        _response.c_str());
    _response.clear();
    return false;
  }

  _response.clear();
  return result.valid();
}

}  // namespace XmlRpc
