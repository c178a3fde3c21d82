// The agent with a station configuration beside it: the banner names the configured server, a
// refused configuration gives one line and no demo accounts, and admission with the server away
// is "Service indisponible".
#include <gtest/gtest.h>

#include <string>

#include "AgentTest.h"
#include "agent/ServiceHost.h"
#include "billing/StationSession.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBox.h"
#include "fakes/FakePrivateFiles.h"
#include "fakes/FakeThreads.h"

namespace {

// LoadStation reads its configuration from this path in the fake private files.
const char kConfigPath[] = "/opt/vorlend/vorlend.conf";

class ServerMode : public AgentTest {
protected:
  // The configuration names the CA file "ca.pem", resolved beside it, so the file must exist
  // before any load.
  void SetUp() override {
    AgentTest::SetUp();
    fake::private_files::Put("/opt/vorlend/ca.pem", "-----BEGIN CERTIFICATE-----\n");
  }
  // Boxes are dismissed and threads drained before StopStationMode, so no notice thread outlives
  // the station mode it ran under. Stopping the mode keeps server mode from carrying into the next
  // test.
  void TearDown() override {
    fake::message_box::DismissAll();
    EXPECT_TRUE(fake::threads::WaitUntilIdle());
    StopStationMode();
    AgentTest::TearDown();
  }
  static void Configure(const std::string& server) {
    fake::private_files::Put(kConfigPath,
                             "server = " + server + "\nca = ca.pem\nstation = p7\ntoken = t\n");
  }
};

TEST_F(ServerMode, TheBannerShowsTheConfiguredServer) {
  Configure("https://10.0.0.5:8443/RPC2");
  ASSERT_TRUE(LoadStation());
  testing::internal::CaptureStdout();
  AfficherReleaseInfos();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "------------------------------------\n"
            " vorlend.exe v 1.1.2 [server]\n"
            " Host server 10.0.0.5\n"
            " Port server 8443\n"
            " Generate log file NO\n"
            "------------------------------------\n");
}

TEST_F(ServerMode, ARefusedConfigurationIsOneLineAndNoDemo) {
  const struct {
    const char* what;
    void (*arrange)();
    const char* line;
  } cases[] = {
      {"world-readable", [] { fake::private_files::SetExposed(kConfigPath, kConfigPath); },
       "vorlend: configuration /opt/vorlend/vorlend.conf refused: other users may read or change "
       "/opt/vorlend/vorlend.conf\n"},
      {"a malformed URL", [] { Configure("https://10.0.0.5:http/RPC2"); },
       "vorlend: configuration /opt/vorlend/vorlend.conf: server must be https://HOST:PORT/PATH, "
       "not \"https://10.0.0.5:http/RPC2\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case first clears exposure and writes a valid configuration. Only the arranged fault
    // can then cause the refusal, and the earlier case's exposure does not leak.
    fake::private_files::SetExposed(kConfigPath, "");
    Configure("https://10.0.0.5:8443/RPC2");
    c.arrange();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadStation());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    // A refused load leaves server mode off.
    EXPECT_FALSE(StationServerMode());
  }
}

TEST_F(ServerMode, AdmissionWithTheServerAwayIsServiceUnavailable) {
  // The refusal matches the reserved "unavailable" case: one box titled "Service indisponible" and
  // a 4000 ms pause, with no customer set.
  Configure("https://127.0.0.1:1/RPC2");  // nothing listens there
  ASSERT_TRUE(LoadStation());
  testing::internal::CaptureStderr();  // the transport's own error line
  EXPECT_FALSE(StartUserService("1000000025"));
  // The captured text is discarded; only silencing it matters here.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fake::threads::WaitUntilIdle());
  ASSERT_EQ(fake::message_box::Boxes().size(), 1u);
  EXPECT_EQ(fake::message_box::Boxes()[0].caption, "Service indisponible");
  ASSERT_EQ(fake::clock::Sleeps().size(), 1u);
  EXPECT_EQ(fake::clock::Sleeps()[0].ms, 4000u);
  EXPECT_EQ(gCustomerID, -1);
}

}  // namespace
