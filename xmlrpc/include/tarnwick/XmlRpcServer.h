// XML-RPC server over HTTP or HTTPS: a listening socket whose connections are answered by the
// registered methods, the built-in system.multicall and, when enabled, introspection; with
// logins, pages and answers held for a group commit when the program asks for them.
#ifndef XMLRPC_XMLRPCSERVER_H
#define XMLRPC_XMLRPCSERVER_H

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "XmlRpcDispatch.h"
#include "XmlRpcSource.h"

namespace XmlRpc {

class XmlRpcServerConnection;
class XmlRpcServerMethod;
class XmlRpcTlsServerContext;
class XmlRpcValue;

// Who made the call a method is running for.
struct XmlRpcCallContext {
  std::string user;         // the Basic login name accepted by the authenticator; "" without
  std::string role;         // free text the authenticator may set for the program (e.g. "station")
  std::string peerAddress;  // the peer's IP address as text, e.g. "127.0.0.1"
  bool tls = false;         // the call came over TLS
};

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

  // TLS: PEM certificate chain and key. False with a message through the error sink (and the
  // text in *why when given) when they cannot be loaded, or when the build has no server TLS.
  // Connections accepted from then on speak TLS 1.2 or later only.
  bool setTlsCertificate(const std::string& chainFile, const std::string& keyFile,
                         std::string* why = nullptr);
  // Reads the same two files again (e.g. on SIGHUP); the old ones stay on failure. Connections
  // already open keep the certificate they started with.
  bool reloadTlsCertificate(std::string* why = nullptr);
  bool servesTls() const { return _tlsContext != nullptr; }

  // Logins: every request (XML-RPC and pages) must carry HTTP Basic credentials that this
  // callback accepts; it may fill call.role. Without one set, no login is asked. A request
  // without accepted credentials gets 401 and runs nothing; an address that failed
  // LoginFailuresBeforeDelay times within LoginFailureWindow seconds has each further refusal
  // held LoginDelay seconds (one after the other), without holding anyone else.
  using Authenticator = std::function<bool(const std::string& user, const std::string& password,
                                           XmlRpcCallContext& call)>;
  void setAuthenticator(Authenticator check, const std::string& realm = "XML-RPC");
  static const int LoginFailuresBeforeDelay = 10;
  static constexpr double LoginFailureWindow = 60.0;
  static constexpr double LoginDelay = 1.0;

  // The context of the call being executed (valid inside a method's execute, also inside
  // system.multicall entries).
  const XmlRpcCallContext& callContext() const { return _call; }

  // Pages: GET and HEAD of path answer bytes with the content type. A folder is served read-only
  // under urlPrefix ("/static/" serves folder/a.css as /static/a.css, index.html for a folder);
  // nothing outside it can be reached. Other methods on a page's path get 405; POST stays
  // XML-RPC at any path. Without a page or folder, requests are read as they always were.
  void addPage(const std::string& path, const std::string& bytes, const std::string& contentType);
  void addPageFolder(const std::string& urlPrefix, const std::string& folder);
  // With a login set, pages ask for it too (the default). False: GET and HEAD of pages are
  // answered to anyone, for pages that hold no data, such as a page with a login form of its
  // own; every other request still needs the login.
  void setPagesNeedLogin(bool needed) { _pagesNeedLogin = needed; }

  // Group commit: with a hook set, the answers to every request read in one dispatcher pass are
  // held until the hook has run once at the end of that pass; false from the hook turns each of
  // those answers into a fault (CommitFailedCode, never a success). An empty hook ends it.
  void setCommitHook(std::function<bool()> hook);
  static const int CommitFailedCode = -32500;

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
  // Whether requests are read for more than their body: for logins or pages.
  bool readsHeaders() const { return _authenticator != nullptr || servesPages(); }
  bool servesPages() const { return !_pages.empty() || !_pageFolders.empty(); }

  // The answer to the request a connection has read: a login refused, a page, or the XML-RPC
  // call run in its context. Sets the connection's answer, and whether and until when it waits.
  void answerRequest(XmlRpcServerConnection* connection);
  // A held answer goes on: the connection writes and reads on, or is closed.
  void release(XmlRpcServerConnection* connection);
  // Run by the dispatcher after each pass with a commit hook: one commit for the answers held.
  void commitPass();
  // Whether the request's credentials pass; sets the user and role of call.
  bool checkLogin(const std::string& header, XmlRpcCallContext& call);
  // The 401 answer, and the time until which it is held (0: none).
  std::string loginRefused(const std::string& header, const std::string& method,
                           const std::string& peer, double* holdUntil);
  // The answer to a request other than a POST while pages are served.
  std::string pageAnswer(const std::string& method, const std::string& target,
                         const std::string& header);
  std::string httpAnswer(const char* status, const std::string& extraFields,
                         const std::string& contentType, const std::string& body, bool withBody);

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

  std::shared_ptr<XmlRpcTlsServerContext> _tlsContext;
  std::string _tlsChainFile;
  std::string _tlsKeyFile;

  Authenticator _authenticator;
  std::string _realm;
  bool _pagesNeedLogin = true;
  // Recent refused logins of one address, and when its next held refusal goes out.
  struct LoginFailures {
    std::deque<double> times;
    double nextRelease = 0.0;
  };
  std::unordered_map<std::string, LoginFailures> _loginFailures;
  XmlRpcCallContext _call;

  struct Page {
    std::string bytes;
    std::string contentType;
    std::string etag;
  };
  std::map<std::string, Page> _pages;
  std::vector<std::pair<std::string, std::string>> _pageFolders;  // URL prefix, folder

  std::function<bool()> _commitHook;
  std::vector<XmlRpcServerConnection*> _commitWaiting;      // answers held until the next commit
  std::multimap<double, XmlRpcServerConnection*> _delayed;  // answers held until a time
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCSERVER_H
