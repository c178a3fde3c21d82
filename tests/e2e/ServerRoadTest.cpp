// As root, the real agent in server mode with the real vorlend-server on loopback (HTTPS with the
// café CA): the typical road booked on the server, the server killed in the middle of a session,
// the agent killed and restarted, a top-up and an operator's commands reaching the workstation,
// and configurations that are refused or cannot reach the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "AccountServer.h"
#include "support/ChildProcess.h"
#include "support/NotifySocket.h"
#include "support/RealUser.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

const char kUnavailable[] = "Service indisponible: Veuillez nous excuser";
const char kWordUsedUp[] =
    "Information compte: Votre cr\xC3\xA9"
    "dit pour l'application Microsoft Word est \xC3\xA9puis\xC3\xA9!";

class ServerRoad : public ::testing::Test {
protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root: real customers, an agent run as root";
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    server.reset(new AccountServer(dir, 3));
    ASSERT_TRUE(server->ready()) << server->log();
    agentPath = CopyAgentInto(dir + "/agent");
    ASSERT_FALSE(agentPath.empty());
    config = dir + "/agent/vorlend.conf";
    ASSERT_TRUE(server->AddStation("p1", config));
    customer.reset(new RealUser("1000000025"));
    ASSERT_TRUE(customer->usable()) << customer->refusal();
    shell.reset(new ProgramAs(*customer, "explorer.exe"));
    ASSERT_TRUE(shell->listed());
    if (!WaitUntilOnlyOurs("explorer.exe", shell->pid(), 60000))
      GTEST_SKIP() << "another program named explorer.exe keeps running on this machine";
  }
  void TearDown() override {
    if (agent) agent->Stop(30000);
    agent.reset();
    manager.reset();
    shell.reset();
    customer.reset();
    server.reset();
    if (!dir.empty()) RemoveTree(dir);
  }

  // Started as the service manager starts it; false when it does not report READY=1.
  bool StartAgent() {
    agent.reset();
    // The old socket unlinks its path when it goes: before the new one is bound there.
    manager.reset();
    manager.reset(new NotifySocket(dir + "/notify"));
    agent.reset(new ChildProcess(
        agentPath,
        {{}, {{"NOTIFY_SOCKET", dir + "/notify"}, {"VORLEND_SYSTEMD_UNIT_DIR", dir}}, dir}));
    return manager->Receive(30000) == "READY=1";
  }
  std::string AgentOutput() const {
    std::string all;
    for (const ChildProcess::Line& line : agent->Lines()) all += line.text + "\n";
    return all;
  }
  bool AgentSays(const std::string& text, seconds within) {
    return WaitFor([&] { return AgentOutput().find(text) != std::string::npos; }, within);
  }
  bool CreditReads(int service, const std::string& credit, seconds within) {
    return WaitFor([&] { return server->Credit("1000000025", service) == credit; }, within,
                   std::chrono::milliseconds(200));
  }
  // How long a program lives from now, up to a limit (seconds; -1 when it still runs).
  static double Lifetime(ProgramAs& program, Clock::time_point started, seconds limit) {
    if (!WaitFor([&] { return program.Ended(0); }, limit, std::chrono::milliseconds(10))) return -1;
    return std::chrono::duration<double>(Clock::now() - started).count();
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }

  std::string dir, agentPath, config;
  std::unique_ptr<AccountServer> server;
  std::unique_ptr<RealUser> customer;
  std::unique_ptr<ProgramAs> shell;
  std::unique_ptr<NotifySocket> manager;
  std::unique_ptr<ChildProcess> agent;
};

TEST_F(ServerRoad, TheTypicalRoadIsBookedOnTheServer) {
  ASSERT_TRUE(StartAgent());
  std::this_thread::sleep_for(seconds(3));
  ProgramAs messenger(*customer, "msmsgs.exe");
  const Clock::time_point started = Clock::now();
  ProgramAs word(*customer, "winword.exe");
  EXPECT_TRUE(messenger.Ended(5000));
  const double lived = Lifetime(word, started, seconds(70));
  EXPECT_GE(lived, 44.0);
  EXPECT_LE(lived, 50.0);
  EXPECT_TRUE(CreditReads(1, "0.000", seconds(10))) << server->Credit("1000000025", 1);
  EXPECT_EQ(server->Credit("1000000025", 3), "10.000");
  // The refusal and the termination reach the operator with the next booking.
  XmlRpc::XmlRpcValue events;
  EXPECT_TRUE(WaitFor(
      [&] {
        XmlRpc::XmlRpcValue after;
        after[0] = 0;
        return server->Operator("ops.events", after, events) && events.size() >= 2;
      },
      seconds(15), std::chrono::milliseconds(500)));
  std::string seen;
  for (int i = 0; i < events.size(); ++i)
    seen += static_cast<std::string>(events[i]["kind"]) + " " +
            static_cast<std::string>(events[i]["exe"]) + "\n";
  EXPECT_NE(seen.find("refused msmsgs.exe\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("terminated winword.exe\n"), std::string::npos) << seen;
  EXPECT_EQ(server->Verify().rfind("ledger intact", 0), 0u) << server->Verify();
  EXPECT_EQ(Count(AgentOutput(), kWordUsedUp), 1u) << AgentOutput();
}

TEST_F(ServerRoad, AServerKilledInTheMiddleOfASessionLosesNothingAndBooksNothingTwice) {
  ASSERT_TRUE(StartAgent());
  std::this_thread::sleep_for(seconds(3));
  ProgramAs word(*customer, "winword.exe");
  std::this_thread::sleep_for(seconds(4));
  server->Kill();
  // The customer keeps working, metered here.
  std::this_thread::sleep_for(seconds(4));
  EXPECT_FALSE(word.Ended(0));
  // The customer's session ends; logging on again is refused while the server is away.
  ASSERT_EQ(kill(agent->pid(), SIGHUP), 0);
  EXPECT_TRUE(AgentSays(kUnavailable, seconds(20))) << AgentOutput();
  EXPECT_FALSE(word.Ended(0));
  ASSERT_TRUE(server->Restart()) << server->log();
  // Admitted again; the journal owed the first session, which is booked and closed.
  EXPECT_TRUE(WaitFor([&] { return Count(server->log(), "session closed ") >= 1; }, seconds(20)))
      << server->log();
  EXPECT_GT(Lifetime(word, Clock::now(), seconds(70)), 0.0) << AgentOutput();
  // All of Word's credit, booked once: not a thousandth more or less.
  EXPECT_TRUE(CreditReads(1, "0.000", seconds(10))) << server->Credit("1000000025", 1);
  EXPECT_EQ(server->Verify().rfind("ledger intact", 0), 0u) << server->Verify();
}

TEST_F(ServerRoad, AnAgentKilledInTheMiddleOfASessionReplaysItsJournalWhenItStartsAgain) {
  ASSERT_TRUE(StartAgent());
  std::this_thread::sleep_for(seconds(3));
  std::unique_ptr<ProgramAs> word(new ProgramAs(*customer, "winword.exe"));
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(seconds(8));
  ASSERT_EQ(kill(agent->pid(), SIGKILL), 0);
  const double metered = std::chrono::duration<double>(Clock::now() - started).count();
  agent->Wait(10000);
  word.reset();  // ended while no agent runs: nothing more to meter
  ASSERT_TRUE(StartAgent());
  EXPECT_TRUE(WaitFor([&] { return Count(server->log(), "session closed ") >= 1; }, seconds(20)))
      << server->log();
  // At most a second lost (and a tick's phase): what was journaled is what was booked.
  const double credit = std::stod(server->Credit("1000000025", 1));
  const double booked = 9.15 - credit;
  EXPECT_GE(booked, 0.2 * (static_cast<int>(metered) - 2)) << "metered for " << metered << " s";
  EXPECT_LE(booked, 0.2 * (static_cast<int>(metered) + 1)) << "metered for " << metered << " s";
}

TEST_F(ServerRoad, ATopUpDuringTheSessionReachesTheRunningApplication) {
  ASSERT_TRUE(StartAgent());
  std::this_thread::sleep_for(seconds(3));
  const Clock::time_point started = Clock::now();
  ProgramAs word(*customer, "winword.exe");
  std::this_thread::sleep_for(seconds(2));
  ASSERT_TRUE(server->TopUp("1000000025", 1, "1.000"));
  const double lived = Lifetime(word, started, seconds(80));
  EXPECT_GE(lived, 49.0) << "agent:\n" << AgentOutput() << "server:\n" << server->log();
  EXPECT_LE(lived, 56.0);  // 10.15 at 0.2 a second
  EXPECT_TRUE(CreditReads(1, "0.000", seconds(10))) << server->Credit("1000000025", 1);
}

TEST_F(ServerRoad, AnOperatorsMessageAndLogoffReachTheWorkstation) {
  ASSERT_TRUE(StartAgent());
  std::this_thread::sleep_for(seconds(3));
  XmlRpc::XmlRpcValue params, result;
  params[0] = "p1";
  params[1] = "Fermeture \xC3\xA0 22h";
  ASSERT_TRUE(server->Operator("ops.message", params, result));
  EXPECT_TRUE(AgentSays("Information: Fermeture \xC3\xA0 22h", seconds(15))) << AgentOutput();
  XmlRpc::XmlRpcValue station;
  station[0] = "p1";
  ASSERT_TRUE(server->Operator("ops.logoff", station, result));
  EXPECT_TRUE(shell->Ended(15000));
}

TEST_F(ServerRoad, ACatalogueOf500ApplicationsWithNamesLongerThanTheDemoCells) {
  // Services 100 to 599 in plan 3, none with credit yet; the last gets some through the ledger.
  const std::string description =
      "Application num\xC3\xA9ro 599, au nom bien plus long que les cellules de la d\xC3\xA9mo";
  ASSERT_TRUE(server->Sql(
      "for i in range(500):\n"
      "    exe = 'app499-long.exe' if i == 499 else 'app%d.exe' % i\n"
      "    text = '" +
      description +
      "' if i == 499 else 'App %d' % i\n"
      "    db.execute('INSERT INTO applications VALUES (?, ?, ?)', (exe, text, 100 + i))\n"
      "    db.execute('INSERT INTO plan_services VALUES (3, ?, 1000)', (100 + i,))\n"
      "    db.execute('INSERT INTO credits VALUES (?, ?, 0)', ('1000000025', 100 + i))\n"));
  ASSERT_TRUE(server->TopUp("1000000025", 599, "2.000"));
  ASSERT_TRUE(StartAgent());
  std::this_thread::sleep_for(seconds(3));
  ProgramAs first(*customer, "app0.exe");
  ProgramAs last(*customer, "app499-long.exe");
  EXPECT_TRUE(first.Ended(5000));  // no credit for it
  EXPECT_TRUE(last.Ended(10000));  // two seconds of credit
  EXPECT_TRUE(
      AgentSays("Information compte: Votre cr\xC3\xA9"
                "dit pour l'application " +
                    description + " est \xC3\xA9puis\xC3\xA9!",
                seconds(5)))
      << AgentOutput();
  EXPECT_TRUE(CreditReads(599, "0.000", seconds(10))) << server->Credit("1000000025", 599);
}

TEST_F(ServerRoad, ABadConfigurationGivesItsLineAndNeverTheDemoAccounts) {
  const std::string otherCa = dir + "/other";
  ASSERT_EQ(RunToEnd(VORLEND_SERVER_BINARY, {{"init", "--dir", otherCa}, {}, ""}).status, 0);
  std::string good;
  {
    std::ifstream in(config);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto write = [&](const std::string& text) {
    std::ofstream(config, std::ios::trunc) << text;
    chmod(config.c_str(), 0600);
  };
  auto replaced = [&](const std::string& key, const std::string& value) {
    const std::size_t at = good.find(key + " = ");
    const std::size_t end = good.find('\n', at);
    return good.substr(0, at) + key + " = " + value + good.substr(end);
  };
  const struct {
    const char* what;
    std::string text;
    mode_t mode;
    const char* refusal;  // the line, when the agent does not start
  } refused[] = {
      {"world-readable", good, 0644, "refused: other users may read or change"},
      {"a malformed URL", replaced("server", "https://127.0.0.1:port/RPC2"), 0600,
       "server must be https://HOST:PORT/PATH"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    write(c.text);
    chmod(config.c_str(), c.mode);
    const Finished run = RunToEnd(agentPath, {{}, {{"NOTIFY_SOCKET", dir + "/notify"}}, dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const struct {
    const char* what;
    std::string text;
  } unanswered[] = {
      {"a CA that did not sign the server", replaced("ca", otherCa + "/ca.pem")},
      {"a wrong token", replaced("token", "0000")},
  };
  for (const auto& c : unanswered) {
    SCOPED_TRACE(c.what);
    write(c.text);
    ASSERT_TRUE(StartAgent());
    ProgramAs messenger(*customer, "msmsgs.exe");
    EXPECT_TRUE(AgentSays(kUnavailable, seconds(20))) << AgentOutput();
    // Not admitted on the demo accounts, which would end Messenger at once.
    EXPECT_FALSE(messenger.Ended(2000));
    EXPECT_EQ(AgentOutput().find("Information compte"), std::string::npos) << AgentOutput();
    EXPECT_EQ(agent->Stop(30000), 0);
    EXPECT_NE(agent->err().find("does not answer the station p1"), std::string::npos)
        << agent->err();
  }
}

}  // namespace
