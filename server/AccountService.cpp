// Running the protocol's methods: roles, the store's pass and savepoints, faults, log lines.
#include "server/AccountService.h"

#include <exception>
#include <tarnwick/XmlRpcException.h>

#include "server/CallArguments.h"
#include "server/ServerLog.h"

namespace vorlend_server {

using XmlRpc::XmlRpcValue;

// One registered protocol method. It keeps the roles, help text and body it was added with, and
// execute hands every call to the service's run, so each method gets the same role check,
// savepoint and fault handling.
class AccountService::Method : public XmlRpc::XmlRpcServerMethod {
public:
  Method(AccountService& service, const std::string& name, std::set<std::string> roles,
         const std::string& help, MethodBody body)
      : XmlRpcServerMethod(name, &service.server_),
        service_(service),
        roles_(std::move(roles)),
        help_(help),
        body_(std::move(body)) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    service_.run(_name, roles_, body_, params, result);
  }
  std::string help() override { return help_; }

private:
  AccountService& service_;
  std::set<std::string> roles_;
  std::string help_;
  MethodBody body_;
};

AccountService::AccountService(XmlRpc::XmlRpcServer& server, store::AccountStore& store,
                               bool grouped)
    : server_(server), store_(store), grouped_(grouped), logins_(store) {
  // The role a login is given is written into the call's context, and run reads it back from there
  // to check the method's roles. A refused login is logged with the peer's address.
  server_.setAuthenticator(
      [this](const std::string& user, const std::string& password,
             XmlRpc::XmlRpcCallContext& call) {
        std::string role;
        if (!authenticate(user, password, &role)) {
          LogLine("login refused for " + LogText(user) + " from " + call.peerAddress);
          return false;
        }
        call.role = role;
        return true;
      },
      "Vorlend");
  if (grouped_) server_.setCommitHook([this] { return endPass(); });
  AddStationMethods(*this);
  AddOpsMethods(*this);
}

AccountService::~AccountService() {
  // The hooks capture this, so they are removed before the service goes. An open pass is then
  // rolled back, so its writes are not committed.
  if (grouped_) server_.setCommitHook(nullptr);
  server_.setAuthenticator(nullptr);
  store_.rollbackPass();
}

void AccountService::addMethod(const std::string& name, std::set<std::string> roles,
                               const std::string& help, MethodBody body) {
  methods_.push_back(
      std::unique_ptr<Method>(new Method(*this, name, std::move(roles), help, std::move(body))));
}

void AccountService::heardFrom(const std::string& station, store::UnixTime at, bool often) {
  // Take a call with often set, when the station was last recorded at 100: a call at 105 is
  // skipped, one at 110 is written. A time earlier than the last one is always written.
  auto last = heard_.find(station);
  if (often && last != heard_.end() && at >= last->second && at - last->second < kHeardEverySeconds)
    return;
  store_.touchStation(station, at);
  heard_[station] = at;
}

void AccountService::logWhenDurable(const std::string& line) { pendingLog_.push_back(line); }

bool AccountService::authenticate(const std::string& user, const std::string& password,
                                  std::string* role) {
  *role = logins_.check(user, password);
  // Logins answers an empty role for a refused login.
  return !role->empty();
}

void AccountService::callDone(bool ok) {
  // Alone, a call is durable once its savepoint is released; in a pass, at the pass's end.
  if (grouped_) return;
  if (ok) {
    commands_.committed();
    // Lines are logged only once the call's writes are committed; a failed call drops them.
    for (const std::string& line : pendingLog_) LogLine(line);
  } else {
    commands_.failed();
  }
  pendingLog_.clear();
}

void AccountService::run(const std::string& method, const std::set<std::string>& roles,
                         const MethodBody& body, XmlRpcValue& params, XmlRpcValue& result) {
  const XmlRpc::XmlRpcCallContext& context = server_.callContext();
  const Caller caller{context.user, context.role};
  // The refusal names the role, or says "this login" when the login has none.
  if (roles.count(caller.role) == 0)
    Fault(kFaultRefused,
          method + ": not allowed for " +
              (caller.role.empty() ? std::string("this login") : "a " + caller.role + " login"));
  // Lines logged by earlier calls of the same pass stay pending. A failing call cuts the list back
  // to this count, so it drops only its own lines.
  const std::size_t logged = pendingLog_.size();
  try {
    // The first call of a pass opens it, and endPass commits it.
    if (grouped_ && !store_.inPass()) store_.beginPass();
    store::CallScope call(store_);
    body(*this, caller, params, result);
    // release is reached only when the body returns normally; on an exception the scope ends
    // unreleased.
    call.release();
  } catch (const store::StoreError& e) {
    pendingLog_.resize(logged);
    callDone(false);
    Fault(kFaultStore, method + ": " + e.what());
  } catch (const XmlRpc::XmlRpcException&) {
    pendingLog_.resize(logged);
    callDone(false);
    throw;
  } catch (const std::exception& e) {
    pendingLog_.resize(logged);
    callDone(false);
    Fault(kFaultStore, method + ": " + e.what());
  }
  callDone(true);
}

bool AccountService::endPass() {
  // With no pass open, nothing is committed, yet the pending lines are still written and the
  // result is true.
  bool ok = true;
  if (store_.inPass()) {
    try {
      store_.commitPass();
    } catch (const store::StoreError& e) {
      // A failed commit is logged at once. The lines of the pass's calls are dropped, and false
      // goes back to the commit hook.
      LogLine(std::string("a pass was not committed, its answers are faults: ") + e.what());
      ok = false;
    }
  }
  if (ok) {
    commands_.committed();
    for (const std::string& line : pendingLog_) LogLine(line);
  } else {
    commands_.failed();
  }
  pendingLog_.clear();
  return ok;
}

}  // namespace vorlend_server
