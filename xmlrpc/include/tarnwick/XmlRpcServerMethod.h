// Base of every method an XML-RPC server can call: a name, the code to run, an optional help text.
#ifndef XMLRPC_XMLRPCSERVERMETHOD_H
#define XMLRPC_XMLRPCSERVERMETHOD_H

#include <string>

namespace XmlRpc {

class XmlRpcServer;
class XmlRpcValue;

class XmlRpcServerMethod {
public:
  // Registers the method with server unless it is null; it must not outlive that server.
  XmlRpcServerMethod(const std::string& name, XmlRpcServer* server = nullptr);
  // Unregisters the method's name from its server.
  virtual ~XmlRpcServerMethod();

  XmlRpcServerMethod(const XmlRpcServerMethod&) = delete;
  XmlRpcServerMethod& operator=(const XmlRpcServerMethod&) = delete;

  const std::string& name() const { return _name; }

  // Runs the method. A fault is returned by throwing XmlRpcException; a result left invalid is
  // sent as an empty string.
  virtual void execute(XmlRpcValue& params, XmlRpcValue& result) = 0;

  virtual std::string help() { return std::string(); }

protected:
  std::string _name;
  XmlRpcServer* _server;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVERMETHOD_H
