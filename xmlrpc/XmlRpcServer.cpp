// XML-RPC server: listening, request parsing, method dispatch with multicall and introspection,
// and the HTTP responses carrying results and faults. Accepting and the limits on connections are
// in XmlRpcServerConnections.cpp.
#include "XmlRpcServer.h"

#include "XmlRpcException.h"
#include "XmlRpcPeerText.h"
#include "XmlRpcScanner.h"
#include "XmlRpcServerConnection.h"
#include "XmlRpcServerMethod.h"
#include "XmlRpcSocket.h"
#include "XmlRpcText.h"
#include "XmlRpcUtil.h"
#include "XmlRpcValue.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace XmlRpc {

const char XmlRpcServer::METHODNAME_TAG[] = "<methodName>";
const char XmlRpcServer::PARAMS_TAG[] = "<params>";
const char XmlRpcServer::PARAMS_ETAG[] = "</params>";
const char XmlRpcServer::PARAM_TAG[] = "<param>";
const char XmlRpcServer::PARAM_ETAG[] = "</param>";

const std::string XmlRpcServer::METHODNAME = "methodName";
const std::string XmlRpcServer::PARAMS = "params";
const std::string XmlRpcServer::FAULTCODE = "faultCode";
const std::string XmlRpcServer::FAULTSTRING = "faultString";

namespace {

// More than the header of an answer takes.
const std::size_t kHeaderRoom = 256;

const std::string LIST_METHODS = "system.listMethods";
const std::string METHOD_HELP = "system.methodHelp";
const std::string MULTICALL = "system.multicall";

// system.listMethods: the names of every registered method.
class ListMethods : public XmlRpcServerMethod {
public:
  explicit ListMethods(XmlRpcServer* s) : XmlRpcServerMethod(LIST_METHODS, s) {}
  void execute(XmlRpcValue& /*params*/, XmlRpcValue& result) override {
    _server->listMethods(result);
  }
  std::string help() override {
    return "List all methods available on a server as an array of strings";
  }
};

// system.methodHelp: the help text of one registered method.
class MethodHelp : public XmlRpcServerMethod {
public:
  explicit MethodHelp(XmlRpcServer* s) : XmlRpcServerMethod(METHOD_HELP, s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    if (params[0].getType() != XmlRpcValue::TypeString)
      throw XmlRpcException(METHOD_HELP + ": Invalid argument type", -1);
    XmlRpcServerMethod* m = _server->findMethod(params[0]);
    if (m == nullptr) throw XmlRpcException(METHOD_HELP + ": Unknown method name", -1);
    result = m->help();
  }
  std::string help() override { return "Retrieve the help string for a named method"; }
};

// The fault value of a multicall entry, or of a whole response.
XmlRpcValue faultValue(const std::string& message, int code) {
  XmlRpcValue fault;
  fault[XmlRpcServer::FAULTCODE] = code;
  fault[XmlRpcServer::FAULTSTRING] = message;
  return fault;
}

// The fault of a call whose parameter at position (from 1) cannot be read.
XmlRpcException cannotRead(const std::string& methodName, int position) {
  return XmlRpcException(
      peerText(methodName) + ": parameter " + std::to_string(position) + " cannot be read",
      XmlRpcServer::InvalidParamsFault);
}

// Whether a value read from a request holds a part that could not be read (kept as an invalid
// value in its place).
bool holdsUnreadable(XmlRpcValue& v) {
  switch (v.getType()) {
    case XmlRpcValue::TypeInvalid:
      return true;
    case XmlRpcValue::TypeArray:
      for (int i = 0; i < v.size(); ++i)
        if (holdsUnreadable(v[i])) return true;
      return false;
    case XmlRpcValue::TypeStruct:
      for (auto& member :
           const_cast<XmlRpcValue::ValueStruct&>(static_cast<const XmlRpcValue::ValueStruct&>(v)))
        if (holdsUnreadable(member.second)) return true;
      return false;
    default:
      return false;
  }
}

const char kNoDoubleForm[] = "an infinite or NaN double has no XML-RPC form";

// Whether a result holds a double XML-RPC cannot carry. Within a multicall it fails its own
// entry, rather than the whole answer once that is written.
bool holdsNonFinite(XmlRpcValue& v) {
  switch (v.getType()) {
    case XmlRpcValue::TypeDouble:
      return !std::isfinite(static_cast<double&>(v));
    case XmlRpcValue::TypeArray:
      for (int i = 0; i < v.size(); ++i)
        if (holdsNonFinite(v[i])) return true;
      return false;
    case XmlRpcValue::TypeStruct:
      for (auto& member :
           const_cast<XmlRpcValue::ValueStruct&>(static_cast<const XmlRpcValue::ValueStruct&>(v)))
        if (holdsNonFinite(member.second)) return true;
      return false;
    default:
      return false;
  }
}

// The position (from 1) of the first parameter that holds a part that could not be read; 0
// when there is none.
int firstUnreadable(XmlRpcValue& params) {
  if (params.getType() != XmlRpcValue::TypeArray) return holdsUnreadable(params) ? 1 : 0;
  for (int i = 0; i < params.size(); ++i)
    if (holdsUnreadable(params[i])) return i + 1;
  return 0;
}

// A method that throws something else than a fault still gets an answer, and the connection
// that carried the call is finished normally.
std::string unexpectedText(const std::string& methodName) {
  try {
    throw;
  } catch (const std::exception& e) {
    return peerText(methodName) + ": " + e.what();
  } catch (...) {
    return peerText(methodName) + ": unexpected exception";
  }
}

}  // namespace

XmlRpcServer::XmlRpcServer()
    : XmlRpcSource(-1, false),
      _introspectionEnabled(false),
      _listMethods(nullptr),
      _methodHelp(nullptr),
      _maxContentLength(DefaultMaxContentLength),
      _idleTimeout(DefaultIdleTimeout),
      _maxConnections(0),
      _maxConnectionsSet(false),
      _connectionCount(0),
      _maxPendingOutput(DefaultMaxPendingOutput),
      _pendingOutput(0),
      _accepting(false),
      _acceptResumeAt(0.0),
      _acceptLoggedAt(-1e9),
      _acceptFailures(0),
      _realm("XML-RPC") {
  _disp.setTimerTask([this] { return keepLimits(); });
}

XmlRpcServer::~XmlRpcServer() {
  _disp.clear();
  _methods.clear();
  delete _listMethods;
  delete _methodHelp;
}

void XmlRpcServer::addMethod(XmlRpcServerMethod* method) { _methods[method->name()] = method; }

void XmlRpcServer::removeMethod(XmlRpcServerMethod* method) { removeMethod(method->name()); }

void XmlRpcServer::removeMethod(const std::string& methodName) { _methods.erase(methodName); }

XmlRpcServerMethod* XmlRpcServer::findMethod(const std::string& name) const {
  MethodMap::const_iterator i = _methods.find(name);
  return i == _methods.end() ? nullptr : i->second;
}

bool XmlRpcServer::bindAndListen(int port, int backlog) {
  return bindAndListen(std::string(), port, backlog);
}

bool XmlRpcServer::bindAndListen(const std::string& address, int port, int backlog) {
  int fd = XmlRpcSocket::socket();
  if (fd < 0) {
    XmlRpcUtil::error("XmlRpcServer::bindAndListen: Could not create socket (%s).",
                      XmlRpcSocket::getErrorMsg().c_str());
    return false;
  }
  setfd(fd);

  const char* failure = nullptr;
  if (!XmlRpcSocket::setNonBlocking(fd))
    failure = "XmlRpcServer::bindAndListen: Could not set socket to non-blocking input mode (%s).";
  else if (!XmlRpcSocket::setReuseAddr(fd))
    failure = "XmlRpcServer::bindAndListen: Could not set SO_REUSEADDR socket option (%s).";
  else if (!XmlRpcSocket::bind(fd, address, port))
    failure = "XmlRpcServer::bindAndListen: Could not bind to specified port (%s).";
  else if (!XmlRpcSocket::listen(fd, backlog))
    failure = "XmlRpcServer::bindAndListen: Could not set socket in listening mode (%s).";
  if (failure != nullptr) {
    int err = XmlRpcSocket::getError();
    close();
    XmlRpcUtil::error(failure, XmlRpcSocket::getErrorMsg(err).c_str());
    return false;
  }

  if (!_maxConnectionsSet) {
    long limit = XmlRpcSocket::descriptorLimit();
    long reserve = limit / 4 < DescriptorReserve ? limit / 4 : DescriptorReserve;
    _maxConnections = limit < 0 ? 0 : int(limit - reserve > 1 ? limit - reserve : 1);
  }
  XmlRpcUtil::log(2, "XmlRpcServer::bindAndListen: server listening on port %d fd %d", port, fd);
  _disp.addSource(this, XmlRpcDispatch::ReadableEvent);
  _accepting = true;
  return true;
}

int XmlRpcServer::getPort() const { return XmlRpcSocket::getPort(getfd()); }

void XmlRpcServer::work(double msTime) {
  XmlRpcUtil::log(2, "XmlRpcServer::work: waiting for a connection");
  _disp.work(msTime);
}

void XmlRpcServer::exit() { _disp.exit(); }

void XmlRpcServer::shutdown() { _disp.clear(); }

void XmlRpcServer::enableIntrospection(bool enabled) {
  if (_introspectionEnabled == enabled) return;
  _introspectionEnabled = enabled;

  if (enabled) {
    if (_listMethods == nullptr) {
      _listMethods = new ListMethods(this);
      _methodHelp = new MethodHelp(this);
    } else {
      addMethod(_listMethods);
      addMethod(_methodHelp);
    }
  } else {
    removeMethod(LIST_METHODS);
    removeMethod(METHOD_HELP);
  }
}

void XmlRpcServer::listMethods(XmlRpcValue& result) {
  result.clear();
  result.setSize(int(_methods.size()) + 1);
  int i = 0;
  for (MethodMap::const_iterator it = _methods.begin(); it != _methods.end(); ++it)
    result[i++] = it->first;
  result[i] = MULTICALL;
}

std::string XmlRpcServer::executeRequest(const std::string& request) {
  std::string methodName;
  try {
    XmlRpcValue params, resultValue;
    try {
      methodName = parseRequest(request, params);
      // Quoted as in a fault: a peer's control characters never reach the log raw.
      if (XmlRpcLogHandler::getVerbosity() >= 2)
        XmlRpcUtil::log(2, "XmlRpcServer::executeRequest: server calling method '%s'",
                        peerText(methodName).c_str());
      if (!executeMethod(methodName, params, resultValue) &&
          !executeMulticall(methodName, params, resultValue))
        return generateFaultResponse(peerText(methodName) + ": unknown method name", -1);
      const std::string resultXml = resultValue.toXml();
      // Let go of what the call read and made before its answer is put together: a large
      // request does not hold its values beside two copies of its answer.
      params.clear();
      resultValue.clear();
      return generateResponse(resultXml);
    } catch (const XmlRpcException& fault) {
      XmlRpcUtil::log(2, "XmlRpcServer::executeRequest: fault %s.", fault.getMessage().c_str());
      return generateFaultResponse(fault.getMessage(), fault.getCode());
    }
  } catch (...) {
    std::string text = unexpectedText(methodName);
    XmlRpcUtil::error("XmlRpcServer::executeRequest: unexpected exception in %s.", text.c_str());
    return generateFaultResponse(text, -1);
  }
}

std::string XmlRpcServer::parseRequest(const std::string& request, XmlRpcValue& params) {
  int offset = 0;
  // Written escaped, as string values are (our client escapes it).
  const std::string written = XmlRpcUtil::parseTag(METHODNAME_TAG, request, &offset);
  std::string methodName;
  xmltext::decode(written.data(), written.data() + written.size(), methodName, true);

  if (!methodName.empty() && XmlRpcUtil::findTag(PARAMS_TAG, request, &offset)) {
    // One reader for all the params, so that what it learned reading one serves the next.
    XmlRpcScanner in(request);
    in.maxValues = _maxValues;
    int nArgs = 0;
    while (in.nextTagIs(PARAM_TAG, &offset)) {
      const std::size_t unreadableBefore = in.unreadable;
      const bool read = in.value(params[nArgs++], &offset);
      if (in.tooMany)
        throw XmlRpcException(peerText(methodName) + ": the request holds more than " +
                                  std::to_string(_maxValues) + " values",
                              InvalidParamsFault);
      // A call never runs without one of its parameters, nor with part of one missing. The
      // entries of a multicall are answered each on its own: one that cannot be read fails alone.
      if (!read || !in.nextTagIs(PARAM_ETAG, &offset) ||
          (in.unreadable != unreadableBefore && methodName != MULTICALL))
        throw cannotRead(methodName, nArgs);
    }
    if (!in.nextTagIs(PARAMS_ETAG, &offset)) throw cannotRead(methodName, nArgs + 1);
  }
  return methodName;
}

bool XmlRpcServer::executeMethod(const std::string& methodName, XmlRpcValue& params,
                                 XmlRpcValue& result) {
  XmlRpcServerMethod* method = findMethod(methodName);
  if (method == nullptr) return false;

  method->execute(params, result);
  // A method that set nothing answers with an empty string.
  if (!result.valid()) result = std::string();
  return true;
}

bool XmlRpcServer::executeMulticall(const std::string& methodName, XmlRpcValue& params,
                                    XmlRpcValue& result) {
  if (methodName != MULTICALL) return false;

  if (params.getType() == XmlRpcValue::TypeArray && params.size() == 1 && !params[0].valid())
    throw cannotRead(MULTICALL, 1);

  if (params.size() != 1 || params[0].getType() != XmlRpcValue::TypeArray)
    throw XmlRpcException(MULTICALL + ": Invalid argument (expected an array)", -1);

  int nc = params[0].size();
  result.setSize(nc);

  for (int i = 0; i < nc; ++i) {
    XmlRpcValue& call = params[0][i];
    if (!call.valid()) {
      result[i] = faultValue(MULTICALL + ": entry " + std::to_string(i + 1) + " cannot be read",
                             InvalidParamsFault);
      continue;
    }
    if (!call.hasMember(METHODNAME) || !call.hasMember(PARAMS) ||
        call[METHODNAME].getType() != XmlRpcValue::TypeString) {
      result[i] = faultValue(
          MULTICALL + ": Invalid argument (expected a struct with members methodName and params)",
          -1);
      continue;
    }

    const std::string& callName = call[METHODNAME];
    XmlRpcValue& callParams = call[PARAMS];
    // A nested multicall answers its own entries.
    const int unreadable = callName == MULTICALL ? 0 : firstUnreadable(callParams);
    if (unreadable != 0) {
      const XmlRpcException fault = cannotRead(callName, unreadable);
      result[i] = faultValue(fault.getMessage(), fault.getCode());
      continue;
    }
    XmlRpcValue resultValue;
    resultValue.setSize(1);
    try {
      if (!executeMethod(callName, callParams, resultValue[0]) &&
          !executeMulticall(callName, callParams, resultValue[0]))
        result[i] = faultValue(peerText(callName) + ": unknown method name", -1);
      else if (holdsNonFinite(resultValue))
        result[i] = faultValue(peerText(callName) + ": " + kNoDoubleForm, -1);
      else
        result[i] = std::move(resultValue);
    } catch (const XmlRpcException& fault) {
      result[i] = faultValue(fault.getMessage(), fault.getCode());
    } catch (...) {
      std::string text = unexpectedText(callName);
      XmlRpcUtil::error("XmlRpcServer::executeRequest: unexpected exception in %s.", text.c_str());
      result[i] = faultValue(text, -1);
    }
  }
  return true;
}

std::string XmlRpcServer::generateResponse(const std::string& resultXml) {
  const char RESPONSE_1[] = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t";
  const char RESPONSE_2[] = "\r\n</param></params></methodResponse>\r\n";

  // One buffer, with room for the header put in front: a large result is copied once.
  std::string response;
  response.reserve(kHeaderRoom + sizeof RESPONSE_1 + resultXml.size() + sizeof RESPONSE_2);
  response += RESPONSE_1;
  response += resultXml;
  response += RESPONSE_2;
  response.insert(0, generateHeader(response));

  XmlRpcUtil::log(5, "XmlRpcServer::generateResponse:\n%s\n", response.c_str());
  return response;
}

std::string XmlRpcServer::generateFaultResponse(const std::string& errorMsg, int errorCode) {
  const char RESPONSE_1[] = "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t";
  const char RESPONSE_2[] = "\r\n</fault></methodResponse>\r\n";

  std::string body = RESPONSE_1;
  body += faultValue(errorMsg, errorCode).toXml();
  body += RESPONSE_2;
  std::string response = generateHeader(body);
  response += body;
  return response;
}

std::string XmlRpcServer::generateHeader(const std::string& body) {
  std::string header = "HTTP/1.1 200 OK\r\nServer: ";
  header += XMLRPC_VERSION;
  header += "\r\nContent-Type: text/xml\r\nContent-length: ";

  char buffLen[40];
  std::snprintf(buffLen, sizeof buffLen, "%d\r\n\r\n", int(body.size()));
  return header + buffLen;
}

}  // namespace XmlRpc
