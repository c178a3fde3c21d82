// The in-process account server of the agent's tests.
#include "FakeAccountServer.h"

#include <chrono>

#include "fakes/FakePrivateFiles.h"

using XmlRpc::XmlRpcValue;

namespace fake_server {

// All five registered methods share this one class. Each hands its call to Answer under its own
// name, so Answer is the single place where calls are recorded and dispatched.
struct AccountServer::Method : XmlRpc::XmlRpcServerMethod {
  Method(const char* name, AccountServer* owner)
      : XmlRpc::XmlRpcServerMethod(name, &owner->mServer), mOwner(owner) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    mOwner->Answer(name(), params, result);
  }
  AccountServer* mOwner;
};

// The methods are created before the server listens. Binding port 0 lets the system pick a free
// port, which port() then reports. The thread polls work in 0.02 s slices and checks mStop between
// them, so a stop is noticed within about one slice.
AccountServer::AccountServer(std::string journalPath) : mJournalPath(std::move(journalPath)) {
  for (const char* name :
       {"station.hello", "session.open", "session.book", "session.close", "station.report"})
    mMethods.emplace_back(new Method(name, this));
  mServer.bindAndListen("127.0.0.1", 0);
  mPort = mServer.getPort();
  mThread = std::thread([this] {
    while (!mStop) mServer.work(0.02);
  });
}

// The thread is joined before shutdown, so work is never running on the server while it is being
// shut down.
AccountServer::~AccountServer() {
  mStop = true;
  mThread.join();
  mServer.shutdown();
}

// The demo account has status 25 and five catalogue entries, but only four of them are subscribed;
// service 2 has none. Its credits add up to 9.15 + 10 + 15 + 1.75 = 35.9. The reserved accounts
// carry only negative statuses, so session.open never gives them a session.
void AccountServer::SeedDemo() {
  Account demo;
  demo.status = 25;
  const struct {
    const char* exe;
    const char* description;
    int service;
  } apps[] = {{"winword.exe", "Microsoft Word", 1},
              {"msmsgs.exe", "Windows Messenger Live!", 2},
              {"firefox.exe", "Navigateur Firefox", 3},
              {"freecell.exe", "FreeCell", 4},
              {"winmine.exe", "D\xC3\xA9mineur", 5}};
  for (const auto& app : apps) {
    XmlRpcValue entry;
    entry["exe"] = app.exe;
    entry["description"] = app.description;
    entry["service"] = app.service;
    demo.catalogue.push_back(entry);
  }
  // Each entry is service -> {step, credit}. For example, service 1 costs 0.2 a tick and starts
  // with 9.15.
  demo.subscriptions = {{1, {0.2, 9.15}}, {3, {0.2, 10}}, {4, {0.1, 15}}, {5, {0.01, 1.75}}};
  SetAccount("1000000025", demo);
  for (const auto& [user, status] : std::map<std::string, int>{
           {"999999000", -1000}, {"999999900", -100}, {"999999998", -2}, {"999999999", -1}}) {
    Account reserved;
    reserved.status = status;
    SetAccount(user, reserved);
  }
}

void AccountServer::SetAccount(const std::string& user, const Account& account) {
  std::lock_guard<std::mutex> hold(mLock);
  mAccounts[user] = account;
}

void AccountServer::SetCredit(const std::string& user, int service, double credit) {
  std::lock_guard<std::mutex> hold(mLock);
  // operator[] creates the account and the subscription when they are missing. A new subscription
  // starts with a step of 0.
  mAccounts[user].subscriptions[service].second = credit;
}

double AccountServer::Credit(const std::string& user, int service) {
  std::lock_guard<std::mutex> hold(mLock);
  // Reading through operator[] also inserts missing entries, so an unknown user or service reads
  // as 0 credit.
  return mAccounts[user].subscriptions[service].second;
}

// Commands wait here until the next session.book answer, which sends them all and clears the
// queue.
void AccountServer::AddCommand(const std::string& kind, const std::string& text) {
  std::lock_guard<std::mutex> hold(mLock);
  XmlRpcValue command;
  command["kind"] = kind;
  if (!text.empty()) command["text"] = text;
  mCommands.push_back(command);
}

void AccountServer::SetBookEverySeconds(int seconds) {
  std::lock_guard<std::mutex> hold(mLock);
  mBookEvery = seconds;
}

void AccountServer::SetDelayMs(int ms) {
  std::lock_guard<std::mutex> hold(mLock);
  mDelayMs = ms;
}

void AccountServer::RefuseSession(const std::string& session) {
  std::lock_guard<std::mutex> hold(mLock);
  mRefusedSession = session;
}

void AccountServer::SetFaults(bool faults) {
  std::lock_guard<std::mutex> hold(mLock);
  mFaults = faults;
}

std::vector<Call> AccountServer::Calls() {
  std::lock_guard<std::mutex> hold(mLock);
  return mCalls;
}

std::vector<Call> AccountServer::CallsOf(const std::string& method) {
  std::vector<Call> found;
  // Filters a copy taken under the lock, so the lock is not held while filtering.
  for (const Call& call : Calls()) {
    if (call.method == method) found.push_back(call);
  }
  return found;
}

void AccountServer::Answer(const std::string& method, XmlRpcValue& params, XmlRpcValue& result) {
  int delay = 0;
  {
    std::lock_guard<std::mutex> hold(mLock);
    // The call and the journal as it stands are recorded before any fault is thrown, so faulted
    // and refused calls still appear in Calls.
    mCalls.push_back({method, params, fake::private_files::Contents(mJournalPath)});
    delay = mDelayMs;
    if (mFaults) throw XmlRpc::XmlRpcException("maintenance", 1);
    if (!mRefusedSession.empty() && method.rfind("session.", 0) == 0 &&
        params.getType() == XmlRpcValue::TypeArray && params.size() > 0 &&
        params[0].getType() == XmlRpcValue::TypeString &&
        static_cast<std::string>(params[0]) == mRefusedSession)
      throw XmlRpc::XmlRpcException("unknown session", 2);
  }
  // The delay is read under the lock but slept outside it, so the test thread's setters and other
  // calls are not blocked while an answer waits.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  std::lock_guard<std::mutex> hold(mLock);
  if (method == "station.hello") {
    result["station"] = "poste-7";
    result["bookEverySeconds"] = mBookEvery;
  } else if (method == "session.open") {
    const std::string user = params[0];
    const auto found = mAccounts.find(user);
    // An unknown user gets -1 as both status and plan, together with an empty session.
    result["status"] = found == mAccounts.end() ? -1 : found->second.status;
    result["plan"] = found == mAccounts.end() ? -1 : found->second.plan;
    XmlRpcValue catalogue, subscriptions;
    // setSize(0) makes both values empty arrays rather than unset values, so a refused open still
    // answers with both lists.
    catalogue.setSize(0);
    subscriptions.setSize(0);
    std::string session;
    // As the real server: no session without a plan.
    if (found != mAccounts.end() && found->second.status >= 0 && found->second.plan != -1) {
      session = "S" + std::to_string(mNextSession++);
      mSessions[session] = user;
      int i = 0;
      for (const XmlRpcValue& app : found->second.catalogue) catalogue[i++] = app;
      i = 0;
      for (const auto& [service, sub] : found->second.subscriptions) {
        XmlRpcValue entry;
        entry["service"] = service;
        entry["step"] = sub.first;
        entry["credit"] = sub.second;
        subscriptions[i++] = entry;
      }
    }
    result["session"] = session;
    result["catalogue"] = catalogue;
    result["subscriptions"] = subscriptions;
  } else if (method == "session.book") {
    const std::string session = params[0];
    Account& account = mAccounts[mSessions[session]];
    XmlRpcValue& totals = params[1];
    for (int i = 0; i < totals.size(); ++i) {
      const int service = totals[i]["service"];
      const double consumed = totals[i]["consumed"];
      double& booked = mBooked[{session, service}];
      if (consumed > booked) {
        account.subscriptions[service].second -= consumed - booked;
        booked = consumed;
      }
    }
    XmlRpcValue credits;
    credits.setSize(0);
    double sum = 0;
    int i = 0;
    // Every subscription of the account is returned, not only the services in this booking.
    // "account" is the sum of all their credits.
    for (const auto& [service, sub] : account.subscriptions) {
      XmlRpcValue entry;
      entry["service"] = service;
      entry["credit"] = sub.second;
      credits[i++] = entry;
      sum += sub.second;
    }
    result["credits"] = credits;
    result["account"] = sum;
    XmlRpcValue commands;
    commands.setSize(0);
    // Pending commands go out with this answer and are then cleared, so each command is delivered
    // once.
    for (std::size_t k = 0; k < mCommands.size(); ++k) commands[static_cast<int>(k)] = mCommands[k];
    mCommands.clear();
    result["commands"] = commands;
  } else if (method == "session.close") {
    result = true;
  } else if (method == "station.report") {
    // Answers with the number of events that were reported.
    result = params[0].size();
  }
}

}  // namespace fake_server
