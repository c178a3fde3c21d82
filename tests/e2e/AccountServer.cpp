// The real account server driven through its command line and its operators' methods.
#include "AccountServer.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "support/WaitFor.h"

namespace {

const char kOperatorPassword[] = "operator-password-for-tests";

}  // namespace

// Each setup step that fails returns at once and leaves port_ at 0, so ready() answers false. The
// steps run in order because each later one works on the folder that init makes in srv_.
AccountServer::AccountServer(const std::string& dir, int bookEverySeconds) : srv_(dir + "/srv") {
  if (Command({"init", "--demo", "--name", "127.0.0.1"}).status != 0) return;
  // No command sets the period; the tests need one shorter than a minute.
  const Finished set =
      RunToEnd("/usr/bin/python3",
               {{"-c",
                 "import sqlite3, sys\n"
                 "db = sqlite3.connect(sys.argv[1])\n"
                 "db.execute('UPDATE settings SET book_every_seconds = ?', (int(sys.argv[2]),))\n"
                 "db.commit()\n",
                 srv_ + "/vorlend.db", std::to_string(bookEverySeconds)},
                {},
                ""});
  // A nonzero status means Python or the update failed; the server is then never started.
  if (set.status != 0) return;
  // The password reaches the command through VORLEND_PASSWORD in its environment; Operator later
  // logs on as boss with the same one.
  if (Command({"operator", "add", "boss", "--role", "admin"},
              {{"VORLEND_PASSWORD", kOperatorPassword}})
          .status != 0)
    return;
  // Port 0 lets the system choose a free port; Serve reads the chosen one from the server's
  // output.
  Serve(0);
}

AccountServer::~AccountServer() {
  if (serving_) serving_->Stop(10000);
}

std::string AccountServer::url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/RPC2";
}

// Lines kept from processes ended by Kill come first, then the lines of the one running now.
std::string AccountServer::log() const {
  std::string all = earlierLog_;
  if (serving_) {
    for (const ChildProcess::Line& line : serving_->Lines()) all += line.text + "\n";
  }
  return all;
}

bool AccountServer::Serve(int port) {
  serving_.reset(new ChildProcess(
      VORLEND_SERVER_BINARY,
      {{"serve", "--dir", srv_, "--listen", "127.0.0.1:" + std::to_string(port)}, {}, ""}));
  int found = 0;
  WaitFor(
      [&] {
        for (const ChildProcess::Line& line : serving_->Lines()) {
          // Every try scans the whole output again, so found ends with the port of the last
          // matching line.
          const std::size_t at = line.text.find("listening on 127.0.0.1:");
          if (at != std::string::npos) found = std::stoi(line.text.substr(at + 23));
        }
        return found > 0;
      },
      std::chrono::seconds(20));
  // On timeout port_ keeps its earlier value, so after a failed Restart port() still answers the
  // old port.
  if (found > 0) port_ = found;
  return found > 0;
}

void AccountServer::Kill() {
  if (!serving_) return;
  kill(serving_->pid(), SIGKILL);
  serving_->Wait(10000);
  // log() still sees the ended process here, so its lines are saved before it is released;
  // earlierLog_ grows with each Kill.
  earlierLog_ = log();
  serving_.reset();
}

// Reusing port_ means stations configured with url() reach the restarted server.
bool AccountServer::Restart() { return Serve(port_); }

bool AccountServer::AddStation(const std::string& station, const std::string& configFile) {
  return Command({"station", "add", station, "--config-out", configFile, "--server-url", url()})
             .status == 0;
}

std::string AccountServer::Credit(const std::string& account, int service) const {
  const Finished shown = Command({"account", "show", account});
  std::istringstream lines(shown.out);
  // The trailing space keeps service 3 from matching a line of service 30. For a line "service 3 x
  // credit 12.50", the text after " credit " (8 characters) gives "12.50".
  const std::string prefix = "service " + std::to_string(service) + " ";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t credit = line.find(" credit ");
    if (line.rfind(prefix, 0) == 0 && credit != std::string::npos) return line.substr(credit + 8);
  }
  return "";
}

bool AccountServer::TopUp(const std::string& account, int service,
                          const std::string& amount) const {
  return Command({"topup", account, std::to_string(service), amount}).status == 0;
}

bool AccountServer::Sql(const std::string& script) const {
  // The script runs after the connection is opened and before the commit, and it reaches the
  // database through the name db.
  const Finished run = RunToEnd(
      "/usr/bin/python3",
      {{"-c",
        "import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\n" + script + "\ndb.commit()\n",
        srv_ + "/vorlend.db"},
       {},
       ""});
  return run.status == 0;
}

std::string AccountServer::Verify() const {
  const Finished verified = Command({"verify"});
  // Both streams are joined, so the answer is seen whichever stream the command writes it to.
  return verified.out + verified.err;
}

bool AccountServer::Operator(const char* method, const XmlRpc::XmlRpcValue& params,
                             XmlRpc::XmlRpcValue& result) {
  XmlRpc::XmlRpcClient client("127.0.0.1", port_, "boss", kOperatorPassword, "/RPC2", true);
  // The CA file from the server's own folder lets the client check the server's certificate.
  client.setTlsCaFile(srv_ + "/ca.pem");
  // A fault answer counts as failure even when execute itself succeeds.
  return client.execute(method, params, result, 20.0) && !client.isFault();
}

Finished AccountServer::Command(std::initializer_list<std::string> args,
                                std::vector<std::pair<std::string, std::string>> env) const {
  std::vector<std::string> all(args);
  // "--dir" is appended after the caller's arguments, so each command works on this server's
  // folder.
  all.push_back("--dir");
  all.push_back(srv_);
  return RunToEnd(VORLEND_SERVER_BINARY, {all, env, ""});
}

std::string CopyAgentInto(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // With 0755, others may read and run the folder and the copy but not write them.
  chmod(folder.c_str(), 0755);
  const std::string agent = folder + "/vorlend";
  std::filesystem::copy_file(VORLEND_BINARY, agent,
                             std::filesystem::copy_options::overwrite_existing, error);
  chmod(agent.c_str(), 0755);
  // Only the copy's outcome decides the result; an empty string means it failed.
  return error ? std::string() : agent;
}
