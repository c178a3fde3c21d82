// XML-RPC server over plain HTTP: a listening socket whose connections are answered by the
// registered methods, the built-in system.multicall and, when enabled, introspection.
#ifndef XMLRPC_XMLRPCSERVER_H
#define XMLRPC_XMLRPCSERVER_H

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <unordered_map>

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
  // Default idle limit of a connection, in seconds.
  static constexpr double DefaultIdleTimeout = 60.0;
  // Default for the bytes of answers that may wait to be sent, over all connections.
  static const std::size_t DefaultMaxPendingOutput = std::size_t(256) * 1024 * 1024;
  // Descriptors left to the rest of the program by the default connection limit (at most a
  // quarter of the process's limit).
  static const int DescriptorReserve = 64;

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

  // Fault code of a call whose parameters cannot be read, as other XML-RPC servers answer it.
  static const int InvalidParamsFault = -32602;
  // Default for the most values one request may hold.
  static const std::size_t DefaultMaxValues = 1000000;
  // Most values one request may hold, every element and member at every level counted; a request
  // with more gets a fault. It bounds the memory a small request can make the server spend.
  void setMaxValues(std::size_t n) { _maxValues = n; }
  std::size_t getMaxValues() const { return _maxValues; }

  // Largest request body accepted (bytes); a longer announced body closes the connection.
  void setMaxContentLength(int bytes) { _maxContentLength = bytes; }
  int getMaxContentLength() const { return _maxContentLength; }

  // A connection that moves no byte for this many seconds is closed: between requests, within
  // a request (each read starts the time again) and while its answer waits for the peer to read
  // it. 0 or less: never. Default DefaultIdleTimeout.
  void setIdleTimeout(double seconds) { _idleTimeout = seconds; }
  double getIdleTimeout() const { return _idleTimeout; }

  // Most connections open at once; while that many are open, newcomers wait in the listen
  // backlog. 0 or less: no limit. Default: the process's descriptor limit at bindAndListen less
  // a reserve for the rest of the program (DescriptorReserve), none where the system sets none.
  void setMaxConnections(int n) {
    _maxConnections = n;
    _maxConnectionsSet = true;
  }
  int getMaxConnections() const { return _maxConnections; }
  int getConnectionCount() const { return _connectionCount; }

  // Most bytes of answers waiting to be sent, over all connections. An answer that would go
  // beyond is replaced by a short fault that asks to try again later; a connection whose answer
  // is not drained is not read from until it is. Default DefaultMaxPendingOutput.
  void setMaxPendingOutput(std::size_t bytes) { _maxPendingOutput = bytes; }
  std::size_t getMaxPendingOutput() const { return _maxPendingOutput; }
  std::size_t getPendingOutput() const { return _pendingOutput; }

  // The listening socket is readable: accept every connection waiting, within the limits.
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
  // Hooks of the connections.
  friend class XmlRpcServerConnection;
  // A connection moved bytes (it is not idle).
  void connectionActive(XmlRpcServerConnection* connection);
  // An answer is about to be sent: it is counted as waiting, or replaced by the fault above.
  void admitResponse(std::string& response);
  // That many bytes of an admitted answer were sent, or dropped with their connection.
  void responseDone(std::size_t bytes);

  // Run by the dispatcher before every wait: closes idle connections, starts and stops accepting.
  // Returns the seconds until it has work again, negative when none is foreseen.
  double keepLimits();
  double now() const;
  void untrack(XmlRpcServerConnection* connection);

  int _maxContentLength;
  std::size_t _maxValues = DefaultMaxValues;
  double _idleTimeout;
  int _maxConnections;
  bool _maxConnectionsSet;
  int _connectionCount;
  std::size_t _maxPendingOutput;
  std::size_t _pendingOutput;

  // Connections from the longest idle to the most recently active, with their last activity.
  struct Activity {
    XmlRpcServerConnection* connection;
    double last;
  };
  std::list<Activity> _activity;
  std::unordered_map<XmlRpcServerConnection*, std::list<Activity>::iterator> _activityOf;

  bool _accepting;         // the listening socket is watched
  double _acceptResumeAt;  // accepting is paused until then (after running out of descriptors)
  double _acceptLoggedAt;  // failures to accept are reported at most once a second
  int _acceptFailures;     // failures not reported yet
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVER_H
