// The account server's XML-RPC side: the protocol's methods on a Tarnwick server, each run as one
// call of the store inside the dispatcher's pass, with the logins that may call it, and the pass
// committed (group commit) before any of its answers leaves.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tarnwick/XmlRpcServer.h>
#include <tarnwick/XmlRpcServerMethod.h>
#include <tarnwick/XmlRpcValue.h>
#include <vector>

#include "server/Logins.h"
#include "server/OperatorCommands.h"
#include "server/store/AccountStore.h"

namespace vorlend_server {

// Who is calling: the Basic login the authenticator accepted and the role it gave.
struct Caller {
  std::string login;
  std::string role;
};

class AccountService;
using MethodBody = std::function<void(AccountService& service, const Caller& caller,
                                      XmlRpc::XmlRpcValue& params, XmlRpc::XmlRpcValue& result)>;

class AccountService {
public:
  // grouped: the calls of one dispatcher pass share one transaction, committed by the server's
  // commit hook; otherwise each call commits on its own before it answers.
  AccountService(XmlRpc::XmlRpcServer& server, store::AccountStore& store, bool grouped);
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  store::AccountStore& store() { return store_; }
  OperatorCommands& commands() { return commands_; }
  // Records in the store that the station was heard from at `at`. A station that calls often
  // (its bookings, every few seconds under load) is recorded once every kHeardEverySeconds:
  // lastSeen only has to tell whether it was heard from in the last two minutes.
  void heardFrom(const std::string& station, store::UnixTime at, bool often);
  static constexpr store::UnixTime kHeardEverySeconds = 10;
  // A log line written once the call's writes are durable (dropped if they never are).
  void logWhenDurable(const std::string& line);

  // Registers name for the callers of those roles.
  void addMethod(const std::string& name, std::set<std::string> roles, const std::string& help,
                 MethodBody body);

  // The login check and the end of a pass, as the Tarnwick server calls them.
  bool authenticate(const std::string& user, const std::string& password, std::string* role);
  bool endPass();

  // Runs one call: its role checked, inside the pass (opened on its first call) and a savepoint
  // of its own; a store failure becomes a fault that says so.
  void run(const std::string& method, const std::set<std::string>& roles, const MethodBody& body,
           XmlRpc::XmlRpcValue& params, XmlRpc::XmlRpcValue& result);

private:
  class Method;
  void callDone(bool ok);

  XmlRpc::XmlRpcServer& server_;
  store::AccountStore& store_;
  bool grouped_;
  Logins logins_;
  OperatorCommands commands_;
  std::vector<std::string> pendingLog_;
  // When each station was last recorded as heard from by this process.
  std::map<std::string, store::UnixTime> heard_;
  std::vector<std::unique_ptr<Method>> methods_;
};

// The protocol's methods (StationMethods.cpp, OpsMethods.cpp).
void AddStationMethods(AccountService& service);
void AddOpsMethods(AccountService& service);

}  // namespace vorlend_server
