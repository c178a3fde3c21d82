// XML-RPC client: request generation, the connection state machine driven by its own dispatcher,
// the one reconnection of a call, TLS with certificate and host checks, and response parsing.
#include "XmlRpcClient.h"

#include "XmlRpcSocket.h"
#include "XmlRpcText.h"
#include "XmlRpcTls.h"
#include "XmlRpcUtil.h"
#include "base64.h"

#include <cstdio>
#include <cstring>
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
const XmlRpcHttpTexts kClientTexts = {
    "Error in XmlRpcClient::readHeader: header too long (more than %d bytes)",
    "Error in XmlRpcClient::readHeader: EOF while reading header",
    "Error XmlRpcClient::readHeader: No Content-length specified",
    "Error in XmlRpcClient::readHeader: Invalid Content-length specified (%d).",
    "Error in XmlRpcClient::readHeader: Content-length %lld exceeds the limit of %d bytes.",
    "Error in XmlRpcClient::readResponse: EOF while reading response",
    "Error in XmlRpcClient: bad response (%s).",
    "client read content length: %d",
    4,
};

// Bytes that would end the request line or start a header line of their own.
bool holdsSpaceOrControl(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
  return false;
}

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
  _reused = false;
  _ssl = ssl;
  _maxContentLength = DefaultMaxContentLength;
  _exchangeOver = false;
  // The client's own dispatcher must never close it: the connection outlives each call.
  setKeepOpen(true);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* uri)
    : XmlRpcSource(-1, false), _reader(kClientTexts, XmlRpcHttpReader::Answers) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d.", host, port);
  init(host, port, uri, true, false);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* uri, bool ssl)
    : XmlRpcSource(-1, false), _reader(kClientTexts, XmlRpcHttpReader::Answers) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d.", host, port);
  init(host, port, uri, true, ssl);
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* login, const char* password,
                           const char* uri)
    : XmlRpcSource(-1, false), _reader(kClientTexts, XmlRpcHttpReader::Answers) {
  XmlRpcUtil::log(1, "XmlRpcClient new client: host %s, port %d, login %s.", host, port, login);
  init(host, port, uri, false, false);
  _login = login;
  _password = password;
}

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* login, const char* password,
                           const char* uri, bool ssl)
    : XmlRpcSource(-1, false), _reader(kClientTexts, XmlRpcHttpReader::Answers) {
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

  if (!targetIsSafe()) return false;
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
  if (_connectionState != IDLE) return false;
  if (_reader.status() != 200) {
    // An error page, a proxy's refusal or a login demand is no answer to the call, even when
    // its body reads like one.
    if (_reader.status() == 0)
      XmlRpcUtil::error("Error in XmlRpcClient::execute: the answer to %s has no HTTP status line.",
                        method);
    else if (_reader.status() == 401)
      XmlRpcUtil::error(
          "Error in XmlRpcClient::execute: HTTP status 401 (%s) in answer to %s: authentication "
          "required.",
          _reader.reason().c_str(), method);
    else
      XmlRpcUtil::error("Error in XmlRpcClient::execute: HTTP status %d (%s) in answer to %s.",
                        _reader.status(), _reader.reason().c_str(), method);
    _response.clear();
    return false;
  }
  if (!parseResponse(result)) return false;

  XmlRpcUtil::log(1, "XmlRpcClient::execute: method %s completed.", method);
  _response.clear();
  return true;
}

bool XmlRpcClient::setupConnection() {
  // An exchange that failed half-way, or a connection the server closed, cannot be reused.
  if ((_connectionState != NO_CONNECTION && _connectionState != IDLE) || _eof) close();

  _eof = false;
  _reused = _connectionState == IDLE;
  _reader.reset();
  _reader.setMaxBodySize(_maxContentLength);
  if (_connectionState == NO_CONNECTION && !doConnect()) return false;

  _connectionState = WRITE_REQUEST;
  _bytesWritten = 0;

  _disp.removeSource(this);
  // The request is always tried at once: on a kept TLS connection, what the last answer's read
  // waited for is stale, and waiting for it would wait for a server that waits for us.
  _disp.addSource(this, wantedEvents() | XmlRpcDispatch::WritableEvent | XmlRpcDispatch::Exception);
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

bool XmlRpcClient::targetIsSafe() const {
  if (holdsSpaceOrControl(_uri)) {
    XmlRpcUtil::error(
        "Error in XmlRpcClient::execute: the URI holds a space or a control character; nothing "
        "was sent.");
    return false;
  }
  if (holdsSpaceOrControl(_host)) {
    XmlRpcUtil::error(
        "Error in XmlRpcClient::execute: the host name holds a space or a control character; "
        "nothing was sent.");
    return false;
  }
  return true;
}

bool XmlRpcClient::retryOnNewConnection(bool* ok) {
  if (!_reused || _reader.started() || _sendAttempts != 0) return false;
  ++_sendAttempts;
  XmlRpcUtil::log(4, "XmlRpcClient::readHeader: re-trying connection");
  // Closes the descriptor and the TLS session but keeps the client in its dispatcher.
  XmlRpcSource::close();
  _connectionState = NO_CONNECTION;
  _eof = false;
  *ok = setupConnection();
  return true;
}

std::string XmlRpcClient::lastErrorText() {
  return _tls != nullptr ? _tls->errorText() : XmlRpcSocket::getErrorMsg();
}

unsigned XmlRpcClient::wantedEvents() {
  if (_connectionState == WRITE_REQUEST) {
    // A TLS handshake inside the first write may have to wait for the server's answer.
    if (_tls != nullptr && _tls->wantsRead()) return XmlRpcDispatch::ReadableEvent;
    // On a plain connection, whatever arrives before the request is out is seen at once.
    if (_tls == nullptr) return XmlRpcDispatch::WritableEvent | XmlRpcDispatch::ReadableEvent;
    return XmlRpcDispatch::WritableEvent;
  }
  if (_tls != nullptr && _tls->wantsWrite())
    return XmlRpcDispatch::ReadableEvent | XmlRpcDispatch::WritableEvent;
  return XmlRpcDispatch::ReadableEvent;
}

unsigned XmlRpcClient::handleEvent(unsigned eventType) {
  if (eventType == XmlRpcDispatch::Exception) {
    // A kept connection the server reset while it was idle fails at once: a new one is asked for.
    bool ok = false;
    if (retryOnNewConnection(&ok)) {
      if (ok) return wantedEvents();
      _exchangeOver = true;
      return 0;
    }
    // The pending error of the socket says why (a refused connect, a reset).
    int err = XmlRpcSocket::getSocketError(getfd());
    std::string why = err != 0 ? XmlRpcSocket::getErrorMsg(err) : XmlRpcSocket::getErrorMsg();
    if (_connectionState == WRITE_REQUEST && _bytesWritten == 0)
      XmlRpcUtil::error("Error in XmlRpcClient::handleEvent: could not connect to server (%s).",
                        why.c_str());
    else if (_connectionState == WRITE_REQUEST)
      // Told as a failed write is, whether the reset showed on a write or on the readable or
      // error event of the same socket.
      XmlRpcUtil::error("Error in XmlRpcClient::writeRequest: write error (%s).", why.c_str());
    else
      XmlRpcUtil::error("Error in XmlRpcClient::handleEvent (state %d): %s.", _connectionState,
                        why.c_str());
    _exchangeOver = true;
    return 0;
  }

  if (eventType == XmlRpcDispatch::ReadableEvent && _connectionState == WRITE_REQUEST &&
      _tls == nullptr)
    return readBeforeSent();

  if ((_connectionState == WRITE_REQUEST && !writeRequest()) ||
      (_connectionState == READ_HEADER && !readHeader()) ||
      (_connectionState == READ_RESPONSE && !readResponse())) {
    _exchangeOver = true;
    return 0;
  }
  return wantedEvents();
}

unsigned XmlRpcClient::readBeforeSent() {
  std::string early;
  bool closed = false;
  // A read that fails (a refused connection, a reset) is told as the socket's error is. Each way
  // out that ends the exchange closes the connection: the writable event of the same pass must
  // not send the request anyway.
  if (!XmlRpcSocket::nbRead(getfd(), early, &closed, 4096)) {
    const unsigned events = handleEvent(XmlRpcDispatch::Exception);
    if (events == 0) close();
    return events;
  }
  if (early.empty() && !closed) return wantedEvents();
  if (early.empty()) {
    // Closed before the request was out: a kept connection the server gave up while it was idle
    // is replaced; a fresh one is not (the server wants none of it).
    bool ok = false;
    if (retryOnNewConnection(&ok)) {
      if (ok) return wantedEvents();
      close();
      return 0;
    }
    XmlRpcUtil::error(
        "Error in XmlRpcClient::writeRequest: connection closed by the server before the request "
        "was sent.");
  } else {
    // Whatever they say, they cannot answer a call the server has not read yet.
    XmlRpcUtil::error(
        "Error in XmlRpcClient::writeRequest: the server sent %d bytes before the request was "
        "sent; they answer no call.",
        int(early.size()));
  }
  close();
  return 0;
}

bool XmlRpcClient::generateRequest(const char* methodName, const XmlRpcValue& params) {
  try {
    _request = requestXml(methodName, params);
  } catch (const XmlRpcException& e) {
    // A parameter XML-RPC cannot carry (an infinite or NaN double): nothing is sent.
    XmlRpcUtil::error("Error in XmlRpcClient::generateRequest: %s; nothing was sent.",
                      e.getMessage().c_str());
    return false;
  }
  return true;
}

std::string XmlRpcClient::requestXml(const char* methodName, const XmlRpcValue& params) {
  std::string body = REQUEST_BEGIN;
  xmltext::encode(methodName, methodName + std::strlen(methodName), body);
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

  return header + body;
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
    bool ok = false;
    if (retryOnNewConnection(&ok)) return ok;
    XmlRpcUtil::error("Error in XmlRpcClient::writeRequest: write error (%s).",
                      lastErrorText().c_str());
    return false;
  }

  XmlRpcUtil::log(3, "XmlRpcClient::writeRequest: wrote %d of %d bytes.", _bytesWritten,
                  int(_request.length()));

  if (_bytesWritten == int(_request.length())) {
    _response.clear();
    _connectionState = READ_HEADER;
  }
  return true;
}

bool XmlRpcClient::readHeader() { return readMessage(); }

bool XmlRpcClient::readResponse() { return readMessage(); }

bool XmlRpcClient::readMessage() {
  XmlRpcHttpReader::Result result;
  for (;;) {
    std::string& input = _reader.input();
    const std::size_t before = input.size();
    const std::size_t limit = _reader.readLimit();
    if (!readSome(input, limit)) {
      bool ok = false;
      if (retryOnNewConnection(&ok)) return ok;
      if (_reader.inHeader())
        XmlRpcUtil::error(
            "Error in XmlRpcClient::readHeader: error while reading header (%s) on fd %d.",
            lastErrorText().c_str(), getfd());
      else
        XmlRpcUtil::error("Error in XmlRpcClient::readResponse: read error (%s).",
                          lastErrorText().c_str());
      return false;
    }
    XmlRpcUtil::log(4, "XmlRpcClient::readHeader: client has read %d bytes",
                    int(input.size() - before));
    // A read that stopped at the limit rather than for want of bytes goes on at once: bytes
    // the TLS layer already holds would never wake the dispatcher.
    const bool stoppedAtLimit = input.size() >= limit && !_eof;
    result = _reader.parse(_eof);
    if (result != XmlRpcHttpReader::NeedMore || !stoppedAtLimit) break;
  }

  switch (result) {
    case XmlRpcHttpReader::NeedMore:
      _connectionState = _reader.inHeader() ? READ_HEADER : READ_RESPONSE;
      return true;
    case XmlRpcHttpReader::Ended: {
      // The server closed without a byte of an answer.
      bool ok = false;
      if (retryOnNewConnection(&ok)) return ok;
      XmlRpcUtil::error(
          "Error in XmlRpcClient::readHeader: connection closed by the server without an answer.");
      return false;
    }
    case XmlRpcHttpReader::Failed:
      return false;
    case XmlRpcHttpReader::Complete:
      break;
  }

  _response = std::move(_reader.body());
  // A server that closes after answering, or sends more than it announced, leaves a connection
  // that cannot carry the next call.
  if (!_reader.keepAlive() || _reader.hasMore()) _eof = true;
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
