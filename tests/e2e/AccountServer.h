// The real vorlend-server for the end-to-end tests of the agent in server mode: its folder made
// with the demo data, served on a loopback port that stays the same across restarts, a station
// configured beside a copy of the agent, and the commands that read and change its accounts.
#pragma once

#include <memory>
#include <string>

#include <tarnwick/XmlRpc.h>

#include "support/ChildProcess.h"

class AccountServer {
public:
  // Makes dir/srv (demo data, bookings every bookEverySeconds) and serves it.
  AccountServer(const std::string& dir, int bookEverySeconds);
  ~AccountServer();

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& folder() const { return srv_; }
  std::string url() const;
  // Its log on standard error so far.
  std::string log() const;

  void Kill();     // SIGKILL
  bool Restart();  // on the same port
  // A station named `station` whose vorlend.conf is written to `configFile`; false on failure.
  bool AddStation(const std::string& station, const std::string& configFile);
  // The credit of one service of an account as `account show` prints it ("" when not found).
  std::string Credit(const std::string& account, int service) const;
  bool TopUp(const std::string& account, int service, const std::string& amount) const;
  // Runs Python's sqlite3 on the database (for what no command does); false on failure.
  bool Sql(const std::string& script) const;
  // "ledger intact: N entries" or the first broken entry.
  std::string Verify() const;
  // An operator's call (admin "boss"), over HTTPS with the café CA; false on failure or fault.
  bool Operator(const char* method, const XmlRpc::XmlRpcValue& params, XmlRpc::XmlRpcValue& result);

private:
  bool Serve(int port);
  Finished Command(std::initializer_list<std::string> args,
                   std::vector<std::pair<std::string, std::string>> env = {}) const;

  std::string srv_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> serving_;
  std::string earlierLog_;
};

// A copy of the agent in a folder of its own (root's, closed to others) beside which its
// configuration and journal go; the copy keeps the real agent's build folder free of them.
std::string CopyAgentInto(const std::string& folder);
