// The station in server mode against an account server in the test's process (plain HTTP on
// loopback): admission from session.open, bookings by running totals, the journal written before
// anything is sent and replayed after a restart, operator commands, and catalogues of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>

#include "../MeteringFixture.h"
#include "FakeAccountServer.h"
#include "billing/AccountLookups.h"
#include "billing/AccountServerSession.h"
#include "billing/AccountTables.h"
#include "billing/StationSession.h"
#include "enforce/ServerAddress.h"
#include "fakes/FakePrivateFiles.h"
#include "fakes/FakeUserLogoff.h"

namespace {

// The same path is given to the fake server, so each recorded call carries the journal as it stood
// when the call arrived.
const char kJournal[] = "/opt/vorlend/vorlend.journal";

class StationSession : public MeteringTest {
protected:
  void SetUp() override {
    MeteringTest::SetUp();
    // The fake server is built after the base SetUp, and every test starts from the seeded demo
    // accounts.
    server.reset(new fake_server::AccountServer(kJournal));
    server->SeedDemo();
  }
  void TearDown() override {
    // Station mode is stopped before the server is destroyed, so no booking or close is left aimed
    // at a closed port.
    StopStationMode();
    server.reset();
    MeteringTest::TearDown();
  }

  // Plain HTTP to the port the fake chose, with host, port and uri filled in as the parser would
  // fill them.
  StationConfig Config() const {
    StationConfig config;
    config.host = "127.0.0.1";
    config.port = server->port();
    config.server = "http://127.0.0.1:" + std::to_string(config.port) + "/RPC2";
    config.uri = "/RPC2";
    config.station = "poste-7";
    config.token = "t";
    config.tls = false;
    return config;
  }
  void Start() {
    StartStationMode(Config());
    StationStarted();
  }
  // The customer 1000000025 admitted as the window admits them.
  void Admit() {
    // 25 is the seeded status, and 3 is the default plan of an Account.
    ASSERT_EQ(VerifyCustomerID("1000000025"), 25);
    ASSERT_EQ(GetCustomerFormule(), 3);
  }
  // A whole booking period on the virtual clock, then the tick that books.
  static void NextPeriod() {
    // 60000 ms matches the fake's default bookEverySeconds of 60, so the tick that follows is due
    // to book.
    fake::clock::Advance(60000);
    StationTick();
  }
  // The totals of a session.book call as {service: consumed}.
  static std::map<int, double> Totals(const fake_server::Call& call) {
    std::map<int, double> totals;
    // params[1] is the array of {service, consumed} entries that session.book reads.
    XmlRpc::XmlRpcValue list = call.params[1];
    for (int i = 0; i < list.size(); ++i)
      totals[static_cast<int>(list[i]["service"])] = static_cast<double>(list[i]["consumed"]);
    return totals;
  }

  std::unique_ptr<fake_server::AccountServer> server;
};

TEST_F(StationSession, AdmissionTakesTheServersStatus) {
  Start();
  const struct {
    const char* user;
    int status;
  } cases[] = {{"1000000025", 25}, {"999999000", -1000}, {"999999900", -100},
               {"999999998", -2},  {"999999999", -1},    {"nobody", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(VerifyCustomerID(c.user), c.status);
  }
  // The compiled-in tables say nothing any more: the server's catalogue does.
  Admit();
  int srvid = 0;
  float step = 0;
  std::unique_ptr<char[]> desc(GetInformation("winword.exe", srvid, step));
  EXPECT_EQ(srvid, 1);
  EXPECT_FLOAT_EQ(step, 0.2f);
  EXPECT_STREQ(desc.get(), "Microsoft Word");
  desc.reset(GetInformation("msmsgs.exe", srvid, step));
  EXPECT_EQ(srvid, kSrvNotSubscribed);
  // The server's UTF-8 becomes the code page of the customer's notices.
  desc.reset(GetInformation("winmine.exe", srvid, step));
  EXPECT_STREQ(desc.get(), "D\xE9mineur");
  // 35.9 is the sum of the seeded credits: 9.15 + 10 + 15 + 1.75.
  EXPECT_FLOAT_EQ(GetAccountCredit(), 35.9f);
}

TEST_F(StationSession, AnAccountWithoutAPlanKeepsItsNumberAndGetsNoSession) {
  fake_server::Account planless;
  planless.status = 40;
  planless.plan = -1;
  server->SetAccount("1000000040", planless);
  Start();
  EXPECT_EQ(VerifyCustomerID("1000000040"), 40);
  // The status passes through unchanged, but with no plan the fake opens no session, so the next
  // period books nothing.
  EXPECT_EQ(GetCustomerFormule(), -1);  // admission says "Compte invalide"
  NextPeriod();
  EXPECT_TRUE(server->CallsOf("session.book").empty());
}

TEST_F(StationSession, AServerThatCannotAnswerIsServiceUnavailable) {
  const struct {
    const char* what;
    std::function<void(fake_server::AccountServer&, StationConfig&)> arrange;
  } cases[] = {
      {"nothing listens", [](fake_server::AccountServer&, StationConfig& c) { c.port = 1; }},
      {"the answer comes too late",
       [](fake_server::AccountServer& s, StationConfig&) { s.SetDelayMs(1500); }},
      {"a fault", [](fake_server::AccountServer& s, StationConfig&) { s.SetFaults(true); }},
  };
  // Each iteration restarts station mode and caps both connection limits at 0.3. The 1500 ms delay
  // exceeds that cap. Delay and faults are cleared at the end, because the server is shared across
  // iterations.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StationConfig config = Config();
    c.arrange(*server, config);
    StartStationMode(config);
    StationConnection()->SetLimits(0.3, 0.3);
    EXPECT_EQ(VerifyCustomerID("1000000025"), kServicesUnavailable);
    // No demo account stands in for the server.
    int srvid = 0;
    float step = 0;
    std::unique_ptr<char[]> desc(GetInformation("winword.exe", srvid, step));
    // srvid stays 0: without the server no catalogue is loaded, and no demo account stands in for
    // it.
    EXPECT_EQ(srvid, 0);
    server->SetDelayMs(0);
    server->SetFaults(false);
  }
}

TEST_F(StationSession, RunningTotalsAreBookedAndTheServersCreditsReplaceTheLocalOnes) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  ASSERT_NE(word->Service, nullptr);
  // Ten ticks at step 0.2 make 2.0, so the server's 9.15 drops to 7.15.
  Tick(word, 10);  // 2.0 used
  NextPeriod();
  std::vector<fake_server::Call> books = server->CallsOf("session.book");
  ASSERT_EQ(books.size(), 1u);
  EXPECT_NEAR(Totals(books[0])[1], 2.0, 1e-3);
  EXPECT_NEAR(server->Credit("1000000025", 1), 7.15, 1e-3);

  // A top-up on the server reaches the running application at the next booking.
  server->SetCredit("1000000025", 1, 20.0);
  NextPeriod();
  Tick(word);
  // The booking answer sets the local credit to 20. One more tick at 0.2 leaves 19.8.
  EXPECT_NEAR(word->Service->Solde, 19.8, 1e-3);

  NextPeriod();
  // The next total is 2.2. Only the 0.2 above the booked 2.0 is debited, so the 20 on the server
  // becomes 19.8.
  EXPECT_NEAR(server->Credit("1000000025", 1), 19.8, 1e-3);
  // The same totals again book nothing twice.
  NextPeriod();
  EXPECT_NEAR(server->Credit("1000000025", 1), 19.8, 1e-3);
  // That makes four bookings, one per NextPeriod; the last one repeated 2.2 and debited nothing.
  EXPECT_EQ(server->CallsOf("session.book").size(), 4u);
}

TEST_F(StationSession, ACreditTheServerReportsUsedUpEndsTheApplication) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  // The first tick starts metering. The booking then brings back a credit of 0, and the next tick
  // ends the application.
  Tick(word);
  server->SetCredit("1000000025", 1, 0.0);  // spent at another station
  NextPeriod();
  Tick(word);
  EXPECT_EQ(Terminated(), std::vector<std::uint32_t>{10});
  EXPECT_EQ(Notices(), std::vector<std::string>{NOTICE_M1("Microsoft Word")});
}

TEST_F(StationSession, AStopIsBookedAtOnceAndJournaledBeforeItIsSent) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  // 46 ticks at 0.2 make 9.2, more than 9.15. The booked total is expected to stop at the credit,
  // so the server goes to 0.
  Tick(word, 46);  // used up on the 46th tick, as with the shipped account
  handler.TreatedStopped(word.get());
  std::vector<fake_server::Call> books = server->CallsOf("session.book");
  ASSERT_EQ(books.size(), 1u);
  EXPECT_NEAR(Totals(books[0])[1], 9.15, 1e-3);
  EXPECT_NEAR(server->Credit("1000000025", 1), 0.0, 1e-3);
  // The journal held these totals when the call came.
  const std::string session = books[0].params[0];
  // A journal line is "T", the server URL, the session and service=value with three decimals,
  // separated by tabs. It must already be present when session.book arrives.
  EXPECT_NE(books[0].journal.find("T\t" + Config().server + "\t" + session + "\t1=9.150\n"),
            std::string::npos)
      << books[0].journal;
}

TEST_F(StationSession, EverySecondOfConsumptionIsJournaled) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  // Each second's tick is written to the journal as a running total (0.200, 0.400, 0.600), while
  // nothing is sent before the period is due.
  for (int second = 1; second <= 3; ++second) {
    Tick(word);
    fake::clock::Advance(1000);
    StationTick();
    EXPECT_NE(
        fake::private_files::Contents(kJournal).find("1=" + std::string(second == 1   ? "0.200"
                                                                        : second == 2 ? "0.400"
                                                                                      : "0.600")),
        std::string::npos);
  }
  EXPECT_TRUE(server->CallsOf("session.book").empty());  // sent only when due
}

TEST_F(StationSession, WhileTheServerIsAwayMeteringGoesOnAndTheJournalIsReplayedAfter) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  StationConnection()->SetLimits(0.3, 0.3);
  server->SetFaults(true);
  // Ten ticks in all, split around a booking that fails. The local credit still drops to 7.15
  // while the server's stays 9.15.
  Tick(word, 5);
  NextPeriod();  // fails
  Tick(word, 5);
  EXPECT_NEAR(word->Service->Solde, 7.15, 1e-3);
  handler.TreatedStopped(word.get());  // no call while the server is away
  const std::size_t callsWhileAway = server->Calls().size();
  server->SetFaults(false);
  // Clearing the faults sends nothing by itself; the journal goes out only at the next exchange.
  EXPECT_EQ(server->Calls().size(), callsWhileAway);
  NextPeriod();
  std::vector<fake_server::Call> books = server->CallsOf("session.book");
  // The replayed booking carries the full 2.0, and the server debits it once.
  EXPECT_NEAR(Totals(books.back())[1], 2.0, 1e-3);
  EXPECT_NEAR(server->Credit("1000000025", 1), 7.15, 1e-3);
}

TEST_F(StationSession, AfterARestartTheJournalIsReplayedAndTheOldSessionClosed) {
  const std::string other = "https://old-server:8443/RPC2";
  // Two lines belong to S-old on this server, and the later line holds the totals that count. The
  // line for another server is ignored, and so is the last line, which has no newline.
  fake::private_files::Put(kJournal, "T\t" + Config().server + "\tS-old\t1=2.000\nT\t" +
                                         Config().server + "\tS-old\t1=3.500\t3=1.000\nT\t" +
                                         other + "\tS-else\t1=4.000\nT\t" + Config().server +
                                         "\tS-cut\t1=9");  // cut by the crash: no newline
  Start();
  std::vector<fake_server::Call> books = server->CallsOf("session.book");
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(static_cast<std::string>(books[0].params[0]), "S-old");
  // Only the last complete line for S-old is sent, with both of its services.
  EXPECT_EQ(Totals(books[0]), (std::map<int, double>{{1, 3.5}, {3, 1.0}}));
  std::vector<fake_server::Call> closes = server->CallsOf("session.close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(static_cast<std::string>(closes[0].params[0]), "S-old");
  // Done once acknowledged: a second start sends nothing again.
  StopStationMode();
  Start();
  // Once acknowledged, the entries leave the journal, so a restart replays nothing.
  EXPECT_EQ(server->CallsOf("session.book").size(), 1u);
  EXPECT_EQ(server->CallsOf("session.close").size(), 1u);
}

TEST_F(StationSession, AnEntryTheServerRefusesHoldsNothingElseBack) {
  fake::private_files::Put(kJournal, "T\t" + Config().server + "\tS-gone\t1=1.000\nT\t" +
                                         Config().server + "\tS-old\t1=2.000\n");
  server->RefuseSession("S-gone");
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  Tick(word, 5);
  NextPeriod();
  std::vector<std::string> booked;
  for (fake_server::Call& call : server->CallsOf("session.book"))
    booked.push_back(static_cast<std::string>(call.params[0]));
  // Tried at each exchange, and kept: the old session and the current one go all the same.
  EXPECT_EQ(std::count(booked.begin(), booked.end(), "S-gone"), 2);
  EXPECT_EQ(std::count(booked.begin(), booked.end(), "S-old"), 1);
  EXPECT_NEAR(Totals(server->CallsOf("session.book").back())[1], 1.0, 1e-3);
  // The refused entry stays in the journal to be tried again.
  EXPECT_NE(fake::private_files::Contents(kJournal).find("S-gone"), std::string::npos);
}

TEST_F(StationSession, ALogoffSendsTheFinalTotalsThenClosesTheSession) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  Tick(word, 3);
  EndCustomerSession();
  std::vector<fake_server::Call> calls = server->Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].method, "session.book");
  // Three ticks at 0.2 make 0.6. The final booking comes just before the close, and these are the
  // last two calls.
  EXPECT_NEAR(Totals(calls[calls.size() - 2])[1], 0.6, 1e-3);
  EXPECT_EQ(calls.back().method, "session.close");
  // Its application stopping later belongs to no session.
  handler.TreatedStopped(word.get());
  // After the close there is no session to book the stop into, so the call count does not change.
  EXPECT_EQ(server->Calls().size(), calls.size());
}

TEST_F(StationSession, AnApplicationStillRunningIntoTheNextSessionIsBookedThereOnlyFromThen) {
  Start();
  Admit();
  ProcessRecord word = Started(10, "winword.exe");
  // Each session books only what was used while it was open: 1.0 in each, so 9.15 - 1.0 - 1.0 =
  // 7.15.
  Tick(word, 5);  // 1.0, booked with the first session
  EndCustomerSession();
  Admit();
  Tick(word, 5);  // 1.0 more, the second session's
  NextPeriod();
  std::vector<fake_server::Call> books = server->CallsOf("session.book");
  ASSERT_EQ(books.size(), 2u);
  EXPECT_NE(static_cast<std::string>(books[0].params[0]),
            static_cast<std::string>(books[1].params[0]));
  EXPECT_NEAR(Totals(books[1])[1], 1.0, 1e-3);
  EXPECT_NEAR(server->Credit("1000000025", 1), 7.15, 1e-3);
  // The stop sends the second session's 1.0 again. That is already booked, so the credit does not
  // move.
  handler.TreatedStopped(word.get());
  EXPECT_NEAR(Totals(server->CallsOf("session.book").back())[1], 1.0, 1e-3);
  EXPECT_NEAR(server->Credit("1000000025", 1), 7.15, 1e-3);
}

// A date as XML-RPC writes it; monthOffset 1 for a struct tm whose month counts from 0.
std::string DateText(const struct tm& t, int monthOffset) {
  char text[96];
  // The fields are fixed width, so for four-digit years comparing two texts as strings also
  // compares the times, to the second.
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + monthOffset, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string UtcNowText() {
  std::time_t now = std::time(nullptr);
  // gmtime gives the month from 0, hence the offset of 1.
  return DateText(*std::gmtime(&now), 1);
}

TEST_F(StationSession, RefusalsAndTerminationsAreReportedWithTheNextBooking) {
  Start();
  Admit();
  const std::string before = UtcNowText();
  ProcessRecord messenger = Started(11, "msmsgs.exe");
  const std::string after = UtcNowText();
  // The refusal is only queued at admission; the report goes out with the next booking.
  EXPECT_TRUE(server->CallsOf("station.report").empty());  // the customer waits on nothing
  NextPeriod();
  std::vector<fake_server::Call> reports = server->CallsOf("station.report");
  ASSERT_EQ(reports.size(), 1u);
  XmlRpc::XmlRpcValue events = reports[0].params[0];
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(static_cast<std::string>(events[0]["kind"]), "refused");
  EXPECT_EQ(static_cast<std::string>(events[0]["exe"]), "msmsgs.exe");
  EXPECT_EQ(static_cast<std::string>(events[0]["user"]), "1000000025");
  // When it happened, in UTC, with the month as the wire writes it (1 to 12).
  const std::string at = DateText(static_cast<struct tm&>(events[0]["at"]), 0);
  EXPECT_LE(before, at);
  EXPECT_LE(at, after);
  NextPeriod();
  // The sent event is not reported twice.
  EXPECT_EQ(server->CallsOf("station.report").size(), 1u);
}

TEST_F(StationSession, AReportedTextCarriesOnlyWhatAnXmlDocumentMay) {
  Start();
  Admit();
  const struct {
    const char* cp1252;
    std::string utf8;
  } cases[] = {
      {"pas abonn\xE9 \xE0 Word\n\tfin\r", "pas abonn\xC3\xA9 \xC3\xA0 Word\n\tfin\r"},
      {"a\x01"
       "b\x1B"
       "c\x7F",
       "a?b?c?"},
      {"\x80 \x9C \x81", "\xE2\x82\xAC \xC5\x93 ?"},  // 0x81 has no character
  };
  // Each text is converted from the code page to UTF-8. Newline, tab and carriage return are kept,
  // other control bytes become '?', and so does a byte the code page leaves unassigned.
  for (const auto& c : cases) ReportStationEvent("terminated", "x.exe", c.cp1252);
  NextPeriod();
  std::vector<fake_server::Call> reports = server->CallsOf("station.report");
  ASSERT_EQ(reports.size(), 1u);
  XmlRpc::XmlRpcValue events = reports[0].params[0];
  // All three events go out in one report, in the order they were made.
  ASSERT_EQ(events.size(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < events.size(); ++i)
    EXPECT_EQ(static_cast<std::string>(events[i]["text"]), cases[i].utf8) << cases[i].cp1252;
}

TEST_F(StationSession, OperatorCommandsComeWithTheBookingAnswer) {
  fake::processes::Add({1, "System", ""});
  fake::processes::Add({2, "explorer.exe", "1000000025"});
  Start();
  Admit();
  server->AddCommand("message", "Fermeture dans 10 minutes, merci de r\xC3\xA9gler");
  NextPeriod();
  // The message arrives in UTF-8, is converted to the code page and is shown with the
  // "Information: " prefix.
  EXPECT_EQ(Notices(),
            std::vector<std::string>{"Information: Fermeture dans 10 minutes, merci de r\xE9gler"});
  server->AddCommand("logoff");
  NextPeriod();
  // The logoff is requested for the user that the fake process list gives to explorer.exe.
  EXPECT_EQ(fake::logoff::Requests(), std::vector<std::string>{"1000000025"});
}

TEST_F(StationSession, CataloguesHaveNoFixedSize) {
  fake_server::Account big;
  big.status = 30;
  const std::string longName = "application-with-a-name-far-longer-than-any-table-cell.exe";
  const std::string longDescription(300, 'D');
  // There are 500 entries, and the last one has a long executable name and a 300-character
  // description. Each is subscribed at 10, so the account totals 5000.
  for (int i = 0; i < 500; ++i) {
    XmlRpc::XmlRpcValue app;
    app["exe"] = i == 499 ? longName : "app" + std::to_string(i) + ".exe";
    app["description"] = i == 499 ? longDescription : "App " + std::to_string(i);
    app["service"] = 100 + i;
    big.catalogue.push_back(app);
    big.subscriptions[100 + i] = {0.5, 10.0};
  }
  server->SetAccount("1000000030", big);
  Start();
  ASSERT_EQ(VerifyCustomerID("1000000030"), 30);
  ProcessRecord last = Started(20, longName.c_str());
  ASSERT_NE(last->Service, nullptr);
  // The last entry's service is 100 + 499 = 599, and its description arrives whole.
  EXPECT_EQ(last->Service->Id, 599);
  EXPECT_EQ(std::string(last->Service->Name), longDescription);
  EXPECT_FLOAT_EQ(GetAccountCredit(), 5000.0f);
}

TEST_F(StationSession, TheBannersAddressIsTheConfiguredServer) {
  Start();
  // In server mode the banner globals show the configured host and port; after the stop they go
  // back to "[demo]" and 0.
  EXPECT_STREQ(szHostServer, "127.0.0.1");
  EXPECT_EQ(nPortServer, server->port());
  StopStationMode();
  EXPECT_STREQ(szHostServer, "[demo]");
  EXPECT_EQ(nPortServer, 0);
}

}  // namespace
