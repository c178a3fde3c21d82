// The exception of the XML-RPC library: thrown by misused values, and by server methods to
// answer a call with a fault carrying this message and code.
#ifndef XMLRPC_XMLRPCEXCEPTION_H
#define XMLRPC_XMLRPCEXCEPTION_H

#include <string>

namespace XmlRpc {

class XmlRpcException {
public:
  explicit XmlRpcException(const std::string& message, int code = -1)
      : _message(message), _code(code) {}

  const std::string& getMessage() const { return _message; }
  int getCode() const { return _code; }

private:
  std::string _message;
  int _code;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCEXCEPTION_H
