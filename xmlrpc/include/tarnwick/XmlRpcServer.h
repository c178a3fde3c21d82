// XML-RPC server over plain HTTP: a listening socket whose connections are answered by the
// registered methods, the built-in system.multicall and, when enabled, introspection.
#ifndef XMLRPC_XMLRPCSERVER_H
#define XMLRPC_XMLRPCSERVER_H

#include <map>
#include <string>

#include "XmlRpcDispatch.h"
#include "XmlRpcSource.h"

namespace XmlRpc {

class XmlRpcServerConnection;
class XmlRpcServerMethod;
class XmlRpcValue;

class XmlRpcServer : public XmlRpcSource {
public:
  static const char METHODNAME_TAG[];
  static const char PARAMS_TAG[];
  static const char PARAMS_ETAG[];
  static const char PARAM_TAG[];
  static const char PARAM_ETAG[];

  static const std::string METHODNAME;
  static const std::string PARAMS;
  static const std::string FAULTCODE;
  static const std::string FAULTSTRING;

  // Default for the largest request body accepted.
  static const int DefaultMaxContentLength = 64 * 1024 * 1024;

  XmlRpcServer();
  // Closes the listening socket and every connection; deletes only its own introspection methods.
  ~XmlRpcServer() override;

  // Registers system.listMethods and system.methodHelp, or takes them away.
  void enableIntrospection(bool enabled = true);

  // Registers method under its name, replacing (not deleting) one of the same name.
  void addMethod(XmlRpcServerMethod* method);
  // Removes the entry of that name, if any; the method object is not deleted.
  void removeMethod(XmlRpcServerMethod* method);
  void removeMethod(const std::string& methodName);
  XmlRpcServerMethod* findMethod(const std::string& name) const;

  // Listens on port (0: a free port, see getPort) on every local address.
  bool bindAndListen(int port, int backlog = 5);
  // Listens on port of one local IPv4 address (a dotted address or a name; empty: every one).
  bool bindAndListen(const std::string& address, int port, int backlog = 5);
  int getPort() const;

  // Serves requests for msTime seconds (negative: until exit() or shutdown()).
  void work(double msTime);
  // Ends work() after the pass in progress.
  void exit();
  // Closes the listening socket and every connection.
  void shutdown();

  // Names of the registered methods in ascending order, then "system.multicall".
  void listMethods(XmlRpcValue& result);

  // Largest request body accepted (bytes); a longer announced body closes the connection.
  void setMaxContentLength(int bytes) { _maxContentLength = bytes; }
  int getMaxContentLength() const { return _maxContentLength; }

  // The listening socket is readable: accept a connection.
  unsigned handleEvent(unsigned eventType) override;

  // The complete HTTP response (header and body) to one request body.
  virtual std::string executeRequest(const std::string& request);

  // A connection is going away.
  virtual void removeConnection(XmlRpcServerConnection* connection);

protected:
  virtual void acceptConnection();
  virtual XmlRpcServerConnection* createConnection(int socket);
  virtual void dispatchConnection(XmlRpcServerConnection* connection);

  std::string parseRequest(const std::string& request, XmlRpcValue& params);
  bool executeMethod(const std::string& methodName, XmlRpcValue& params, XmlRpcValue& result);
  bool executeMulticall(const std::string& methodName, XmlRpcValue& params, XmlRpcValue& result);

  std::string generateResponse(const std::string& resultXml);
  std::string generateFaultResponse(const std::string& errorMsg, int errorCode = -1);
  std::string generateHeader(const std::string& body);

  bool _introspectionEnabled;
  XmlRpcDispatch _disp;

  typedef std::map<std::string, XmlRpcServerMethod*> MethodMap;
  MethodMap _methods;

  XmlRpcServerMethod* _listMethods;
  XmlRpcServerMethod* _methodHelp;

private:
  int _maxContentLength;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVER_H
