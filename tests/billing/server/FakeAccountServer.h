// An account server in the test's process: Tarnwick's server on a loopback port, on a thread of
// its own, keeping accounts, credits and sessions as the real one does (running totals booked
// only above what was booked), with scripted delays, faults and operator commands, and a record
// of every call.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>

namespace fake_server {

struct Account {
  int status = 0;  // what session.open answers
  int plan = 3;
  std::vector<XmlRpc::XmlRpcValue> catalogue;              // {exe, description, service}
  std::map<int, std::pair<double, double>> subscriptions;  // service -> {step, credit}
};

struct Call {
  std::string method;
  XmlRpc::XmlRpcValue params;
  std::string journal;  // the agent's journal as it stood when the call came
};

class AccountServer {
public:
  // journalPath: the fake file whose contents each call records.
  explicit AccountServer(std::string journalPath);
  ~AccountServer();

  int port() const { return mPort; }

  // The shipped demo account 1000000025 (Word, Firefox, FreeCell, Minesweeper; Messenger managed
  // but not subscribed) and the reserved accounts.
  void SeedDemo();
  void SetAccount(const std::string& user, const Account& account);
  void SetCredit(const std::string& user, int service, double credit);
  double Credit(const std::string& user, int service);
  void AddCommand(const std::string& kind, const std::string& text = "");
  void SetBookEverySeconds(int seconds);
  // Every call from now on waits this long before answering / answers with a fault.
  void SetDelayMs(int ms);
  void SetFaults(bool faults);
  // Calls naming this session get a fault (one the server no longer knows, for example).
  void RefuseSession(const std::string& session);

  std::vector<Call> Calls();
  std::vector<Call> CallsOf(const std::string& method);

private:
  struct Method;
  void Answer(const std::string& method, XmlRpc::XmlRpcValue& params, XmlRpc::XmlRpcValue& result);

  std::string mJournalPath;
  XmlRpc::XmlRpcServer mServer;
  std::vector<std::unique_ptr<Method>> mMethods;
  int mPort = 0;
  std::mutex mLock;
  std::map<std::string, Account> mAccounts;
  std::map<std::string, std::string> mSessions;           // session -> user
  std::map<std::pair<std::string, int>, double> mBooked;  // (session, service) -> booked
  std::vector<XmlRpc::XmlRpcValue> mCommands;
  std::vector<Call> mCalls;
  int mBookEvery = 60;
  int mDelayMs = 0;
  bool mFaults = false;
  std::string mRefusedSession;
  int mNextSession = 1;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

}  // namespace fake_server
