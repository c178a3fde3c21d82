// The session layer towards the account server: one connection (HTTPS with the café's CA, Basic
// authentication as the station) and the station's calls, each bounded in time so that the
// supervision thread is never held longer than its limit. Any failure (unreachable, time limit,
// TLS refusal, fault, an answer of the wrong shape) answers false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace XmlRpc {
class XmlRpcClient;
class XmlRpcValue;
}  // namespace XmlRpc

struct ServerApplication {
  std::string exe;
  std::string description;
  int service = 0;
};

struct ServerSubscription {
  int service = 0;
  double step = 0;
  double credit = 0;
};

// What session.open answers: the status admission expects from VerifyCustomerID, the plan, the
// session ("" on a refusal) and the account's catalogue and subscriptions.
struct SessionOpening {
  int status = 0;
  int plan = -1;
  std::string session;
  std::vector<ServerApplication> catalogue;
  std::vector<ServerSubscription> subscriptions;
};

// The running total used on a service in a session.
struct ServiceTotal {
  int service = 0;
  double consumed = 0;
};

struct ServiceCredit {
  int service = 0;
  double credit = 0;
};

// An operator's command to the station: kind "message" (with its text) or "logoff".
struct OperatorCommand {
  std::string kind;
  std::string text;
};

struct BookingAnswer {
  std::vector<ServiceCredit> credits;
  double account = 0;
  std::vector<OperatorCommand> commands;
};

// Something that happened on the station: kind "refused", "terminated", "exhausted" or "notice".
struct StationEvent {
  std::string kind;
  std::string user;
  std::string exe;
  std::string text;
  std::int64_t at = 0;  // seconds since 1970, UTC
};

class CXMLRPCSession {
public:
  // Time limits of the calls, in seconds: opening a session holds admission, the others metering.
  static constexpr double kOpenLimit = 5.0;
  static constexpr double kCallLimit = 2.0;

  // A null or empty uri is "/RPC2"; ssl connections check the server against caFile when given.
  CXMLRPCSession(const char* host, int port, const char* user, const char* pswd, const char* uri,
                 bool ssl);
  ~CXMLRPCSession();
  CXMLRPCSession(const CXMLRPCSession&) = delete;
  CXMLRPCSession& operator=(const CXMLRPCSession&) = delete;

  void SetCaFile(const std::string& caFile);
  // Shorter limits for tests that wait for one to pass.
  void SetLimits(double openSeconds, double callSeconds);

  bool Hello(int& bookEverySeconds);
  bool Open(const std::string& userName, SessionOpening& opening);
  bool Book(const std::string& session, const std::vector<ServiceTotal>& totals,
            BookingAnswer& answer);
  bool Close(const std::string& session);
  bool Report(const std::vector<StationEvent>& events, int& stored);

  // Whether the last call that failed reached the server and was refused by it (a fault or an
  // answer of the wrong shape), rather than not reaching it at all.
  bool LastFailureWasRefusal() const { return mRefused; }

private:
  bool Call(const char* method, const XmlRpc::XmlRpcValue& params, XmlRpc::XmlRpcValue& result,
            double limit);

  std::unique_ptr<XmlRpc::XmlRpcClient> mClient;
  double mOpenLimit = kOpenLimit;
  double mCallLimit = kCallLimit;
  bool mRefused = false;
};

// The current session; null while none is open (always, in the demo configuration).
extern CXMLRPCSession* pRPConnection;

// Opens the connection to the account server (made at the first call) and makes it the current
// session, replacing any earlier one.
CXMLRPCSession* OpenXMLRPCSession(const char* host, int port, const char* user, const char* pswd,
                                  const char* uri, bool ssl);
CXMLRPCSession* GetXMLRPCSession();
void CloseXMLRPCSession();
