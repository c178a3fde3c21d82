// XML-RPC client: sends each call as an HTTP/1.1 POST (optionally over TLS, optionally with Basic
// authentication) on a kept-open connection and runs its own dispatcher until the response is in.
#ifndef XMLRPC_XMLRPCCLIENT_H
#define XMLRPC_XMLRPCCLIENT_H

#include <cstddef>
#include <string>

#include "XmlRpcDispatch.h"
#include "XmlRpcHttpReader.h"
#include "XmlRpcSource.h"
#include "XmlRpcValue.h"

namespace XmlRpc {

class XmlRpcClient : public XmlRpcSource {
public:
  static const char REQUEST_BEGIN[];
  static const char REQUEST_END_METHODNAME[];
  static const char PARAMS_TAG[];
  static const char PARAMS_ETAG[];
  static const char PARAM_TAG[];
  static const char PARAM_ETAG[];
  static const char REQUEST_END[];
  static const char METHODRESPONSE_TAG[];
  static const char FAULT_TAG[];

  // Largest response header accepted; a longer one fails the call.
  static const int MaxHeaderSize = XmlRpcHttpReader::MaxHeaderSize;
  // Default for the largest response body accepted.
  static const int DefaultMaxContentLength = 64 * 1024 * 1024;

  // A null or empty uri means "/RPC2".
  XmlRpcClient(const char* host, int port, const char* uri = nullptr);
  XmlRpcClient(const char* host, int port, const char* uri, bool ssl);
  // Basic authentication with login and password; only a null uri means "/RPC2".
  XmlRpcClient(const char* host, int port, const char* login, const char* password,
               const char* uri = nullptr);
  XmlRpcClient(const char* host, int port, const char* login, const char* password, const char* uri,
               bool ssl);
  ~XmlRpcClient() override;

  // One call. params: invalid for none, an array for one parameter per element, else the only
  // parameter. True when a response was read and parsed (result then holds the value, or the
  // fault value when isFault()); false on a failure, reported through the error sink.
  bool execute(const char* method, const XmlRpcValue& params, XmlRpcValue& result);
  // The same, failing the call and closing the connection when it takes longer than timeout
  // seconds (negative: no limit).
  bool execute(const char* method, const XmlRpcValue& params, XmlRpcValue& result, double timeout);

  bool isFault() const { return _isFault; }

  const std::string& host() const { return _host; }
  int port() const { return _port; }
  const std::string& uri() const { return _uri; }

  // Largest response body accepted (bytes); a longer announced body fails the call.
  void setMaxContentLength(int bytes) { _maxContentLength = bytes; }
  int getMaxContentLength() const { return _maxContentLength; }

  // Trust of TLS connections, taking effect at the next connection. By default the server's
  // certificate must chain to the system's trust store and name the host asked for.
  // Trust the CA certificates of this PEM file instead of the system store.
  void setTlsCaFile(const std::string& pemFile) { _tlsCaFile = pemFile; }
  // Trust the CA certificates of this folder instead of the system store.
  void setTlsCaPath(const std::string& folder) { _tlsCaPath = folder; }
  // Turns certificate and host name verification off. Insecure: for tests and lab setups only.
  void setTlsInsecureNoVerify(bool insecure) { _tlsInsecureNoVerify = insecure; }

  void close() override;
  unsigned handleEvent(unsigned eventType) override;

protected:
  virtual bool setupConnection();
  virtual bool doConnect();
  virtual bool generateRequest(const char* methodName, const XmlRpcValue& params);
  virtual std::string generateHeader(const std::string& body);
  virtual bool writeRequest();
  virtual bool readHeader();
  virtual bool readResponse();
  virtual bool parseResponse(XmlRpcValue& result);

  enum ClientConnectionState {
    NO_CONNECTION,
    CONNECTING,
    WRITE_REQUEST,
    READ_HEADER,
    READ_RESPONSE,
    IDLE
  };
  ClientConnectionState _connectionState;

  std::string _host;
  std::string _uri;
  int _port;
  std::string _login;
  std::string _password;

  std::string _request;
  std::string _response;

  int _sendAttempts;
  int _bytesWritten;
  bool _executing;
  bool _eof;
  bool _isFault;
  // The connection was kept from an earlier call: the server may have closed it meanwhile.
  bool _reused;

  XmlRpcDispatch _disp;

private:
  void init(const char* host, int port, const char* uri, bool emptyUriIsDefault, bool ssl);
  bool setupTls(int fd);
  // Reads and writes of the exchange, through the TLS session when there is one.
  bool readSome(std::string& s, std::size_t maxSize);
  bool writeSome();
  // Text of the last failure: the TLS reason on a TLS connection, else the socket error.
  std::string lastErrorText();
  // Interest in events for the current state (TLS may need to read while writing and back).
  unsigned wantedEvents();
  // Sends the call again on a new connection when the failed one was kept from an earlier call
  // and nothing of the answer came: the server closed it before reading the request. Returns
  // false when that does not apply; *ok then tells whether the new connection is under way.
  bool retryOnNewConnection(bool* ok);
  // The whole HTTP request of a call; throws XmlRpcException for a value XML-RPC cannot carry.
  std::string requestXml(const char* methodName, const XmlRpcValue& params);
  // The socket of a plain connection became readable before the whole request was sent: bytes
  // there are no answer, and an end of stream is a closed connection. Returns the events wanted.
  unsigned readBeforeSent();
  // Reads what the socket holds and goes on with the response; false once the exchange is over.
  bool readMessage();
  // Refuses a URI or host holding a space or a control character (it would end the request
  // line or inject header lines).
  bool targetIsSafe() const;

  int _maxContentLength;
  XmlRpcHttpReader _reader;
  // The exchange ended (completed, failed or closed) rather than running out of time.
  bool _exchangeOver;
  std::string _tlsCaFile;
  std::string _tlsCaPath;
  bool _tlsInsecureNoVerify = false;
};

}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCCLIENT_H
