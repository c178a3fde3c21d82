// The station's configuration: the parser on a table of texts, and which files beside the program
// put the agent in server mode, keep the demo, or are refused.
#include <gtest/gtest.h>

#include <string>

#include "billing/StationConfig.h"
#include "fakes/FakeInstallSafety.h"
#include "fakes/FakePaths.h"
#include "fakes/FakePlatformTest.h"
#include "fakes/FakePrivateFiles.h"

namespace {

// A complete file: a comment line, then all four keys. ca is relative, so the parser resolves it
// against the folder it is given.
const char kValid[] =
    "# written by vorlend-server station add\n"
    "server = https://10.0.0.5:8443/RPC2\n"
    "ca = ca.pem\n"
    "station = poste-7\n"
    "token = s3cr3t-t0ken\n";

TEST(StationConfigParser, ReadsEveryKey) {
  StationConfig config;
  std::string why;
  // The second argument is the folder used for relative paths. Here ca.pem becomes that folder
  // plus "/ca.pem".
  ASSERT_TRUE(ParseStationConfig(kValid, "/opt/vorlend", config, why)) << why;
  EXPECT_EQ(config.server, "https://10.0.0.5:8443/RPC2");
  EXPECT_EQ(config.host, "10.0.0.5");
  EXPECT_EQ(config.port, 8443);
  EXPECT_EQ(config.uri, "/RPC2");
  EXPECT_EQ(config.ca, "/opt/vorlend/ca.pem");
  EXPECT_EQ(config.station, "poste-7");
  EXPECT_EQ(config.token, "s3cr3t-t0ken");
}

std::string With(const std::string& serverLine, const std::string& rest = "") {
  return serverLine + "\nca = /etc/ca.pem\nstation = s1\ntoken = t\n" + rest;
}

TEST(StationConfigParser, ATableOfTexts) {
  const struct {
    std::string text;
    bool valid;
    const char* host;  // when valid
    int port;
    const char* uri;
    const char* why;  // when refused: the start of the explanation
  } cases[] = {
      {With("server=https://cafe.example:9443/x"), true, "cafe.example", 9443, "/x", ""},
      {With("server = https://[::1]:8443/RPC2"), true, "::1", 8443, "/RPC2", ""},
      {With("server = https://10.0.0.5"), true, "10.0.0.5", 443, "/RPC2", ""},
      {"\r\n" + With("  server =  https://h:1/RPC2  \r") + "\n# end\n", true, "h", 1, "/RPC2", ""},
      {With("server = http://h:8443/RPC2"), false, "", 0, "", "server must be https://"},
      {With("server = https://h:0/RPC2"), false, "", 0, "", "server must be"},
      {With("server = https://h:65536/RPC2"), false, "", 0, "", "server must be"},
      {With("server = https://h:84x3/RPC2"), false, "", 0, "", "server must be"},
      {With("server = https://:8443/RPC2"), false, "", 0, "", "server must be"},
      {With("server = https://u:p@h:8443/RPC2"), false, "", 0, "", "server must be"},
      {With("server = https://h:8443/RP C2"), false, "", 0, "",
       "line 1: server holds a control character or a blank"},
      {With("server = https://[::1:8443/RPC2"), false, "", 0, "", "server must be"},
      {"ca = /c\nstation = s\ntoken = t\n", false, "", 0, "", "server is missing"},
      {With("server = https://h:1/RPC2", "token = again\n"), false, "", 0, "",
       "line 5: token is given twice"},
      {With("server = https://h:1/RPC2", "servr = x\n"), false, "", 0, "",
       "line 5: unknown key \"servr\""},
      {With("server = https://h:1/RPC2", "just words\n"), false, "", 0, "",
       "line 5: expected key = value"},
      {"server = https://h:1/RPC2\nca = /c\nstation =\ntoken = t\n", false, "", 0, "",
       "line 3: station has no value"},
      {"server = https://h:1/RPC2\nca = /c\nstation = a:b\ntoken = t\n", false, "", 0, "",
       "station must not hold a colon"},
      {"server = https://h:1/RPC2\nca = /c\nstation = s\ntoken = a\x01z\n", false, "", 0, "",
       "line 4: token holds a control character"},
      {"", false, "", 0, "", "server is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StationConfig config;
    std::string why;
    EXPECT_EQ(ParseStationConfig(c.text, "/opt/vorlend", config, why), c.valid) << why;
    if (c.valid) {
      EXPECT_EQ(config.host, c.host);
      EXPECT_EQ(config.port, c.port);
      EXPECT_EQ(config.uri, c.uri);
    } else {
      // rfind with position 0 only looks for a match at the start, so it returns 0 exactly when
      // why begins with the expected text. The table therefore needs only the start of each
      // explanation.
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
  }
}

// Loads the file from the program's folder through the platform fakes. This fixture never calls
// the parser directly.
class StationConfigFile : public fake::PlatformTest {
protected:
  const std::string kPath = "/opt/vorlend/vorlend.conf";
  StationMode Load(std::string& why) {
    // Resets config before each load, so values from an earlier successful load cannot satisfy a
    // later check.
    config = StationConfig();
    return LoadStationConfig(config, why);
  }
  void PutValid() {
    fake::private_files::Put(kPath, kValid);
    // The CA file must exist and be readable for server mode; the "its CA is missing" case below
    // removes it.
    fake::private_files::Put("/opt/vorlend/ca.pem", "-----BEGIN CERTIFICATE-----\n");
  }
  StationConfig config;
};

TEST_F(StationConfigFile, NoFileKeepsTheDemo) {
  std::string why;
  EXPECT_EQ(Load(why), StationMode::Demo);
  // A missing file is not an error: the mode stays Demo and why stays empty.
  EXPECT_EQ(why, "");
}

TEST_F(StationConfigFile, AValidFileBesideTheProgramIsServerMode) {
  PutValid();
  std::string why;
  EXPECT_EQ(Load(why), StationMode::Server) << why;
  EXPECT_EQ(config.host, "10.0.0.5");
  // The program's folder, not the current directory.
  fake::paths::SetCurrentDirectory("/home/someone");
  EXPECT_EQ(Load(why), StationMode::Server) << why;
}

TEST_F(StationConfigFile, RefusedFilesSayWhyInOneLine) {
  const struct {
    const char* what;
    void (*arrange)(const std::string& path);
    const char* why;
  } cases[] = {
      {"others may read it",
       [](const std::string& path) { fake::private_files::SetExposed(path, path); },
       "configuration /opt/vorlend/vorlend.conf refused: other users may read or change "
       "/opt/vorlend/vorlend.conf"},
      {"others may change its folder",
       [](const std::string& path) { fake::private_files::SetExposed(path, "/opt"); },
       "configuration /opt/vorlend/vorlend.conf refused: other users may read or change /opt"},
      {"it cannot be read",
       [](const std::string& path) { fake::private_files::SetUnreadable(path); },
       "configuration /opt/vorlend/vorlend.conf cannot be read"},
      {"it is malformed",
       [](const std::string& path) { fake::private_files::Put(path, "server https://h:1\n"); },
       "configuration /opt/vorlend/vorlend.conf: line 1: expected key = value"},
      {"its CA is missing",
       [](const std::string&) { fake::private_files::Remove("/opt/vorlend/ca.pem"); },
       "configuration /opt/vorlend/vorlend.conf: the CA file /opt/vorlend/ca.pem cannot be read"},
      {"others may change its CA",
       [](const std::string&) {
         fake::install_safety::SetWritableByOthersFor("/opt/vorlend/ca.pem", "/opt/vorlend/ca.pem");
       },
       "configuration /opt/vorlend/vorlend.conf refused: other users may change "
       "/opt/vorlend/ca.pem"},
      {"others may change the journal beside it",
       [](const std::string&) {
         fake::install_safety::SetWritableByOthersFor("/opt/vorlend/vorlend.journal",
                                                      "/opt/vorlend/vorlend.journal");
       },
       "journal /opt/vorlend/vorlend.journal refused: other users may change "
       "/opt/vorlend/vorlend.journal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from fresh fakes. Without the reset, the exposure, the removal or the
    // malformed text left by an earlier case would still be in place.
    fake::ResetAll();
    PutValid();
    // Each arrangement breaks one thing: the file's exposure or its folder's, its readability, its
    // text, the CA, or the journal beside it. The journal case shows that the journal is checked
    // during the load, even though the file itself is valid.
    c.arrange(kPath);
    std::string why;
    EXPECT_EQ(Load(why), StationMode::Refused);
    EXPECT_EQ(why, c.why);
    // Every refusal must fit on one line, which is what the newline check enforces.
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
}

}  // namespace
