// Interoperation with a peer nobody here wrote: Python's standard xmlrpc.client calling our
// server, and our client calling Python's xmlrpc.server in plain HTTP, over TLS with
// certificates of a test CA made here with the openssl command, and with Basic authentication.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <tarnwick/XmlRpc.h>
#include "TestPeers.h"
#include "TestSupport.h"
#include "TestValues.h"

using namespace XmlRpc;
using transport_test::ChildProcess;
using transport_test::commandWorks;
using transport_test::Echo;
using transport_test::ErrorCapture;
using transport_test::PythonServer;
using transport_test::ServerThread;
using transport_test::TestCa;

namespace {

// The directory of the helper scripts, taken from the TRANSPORT_TEST_DIR build setting; the Python
// scripts are found under its python/ folder.
const std::string kTestDir = TRANSPORT_TEST_DIR;

// The methods of the example server, so that Python's client has something to call.
class Add : public XmlRpcServerMethod {
public:
  // Registered as sample.add. The int conversions of p[0] and p[1] take the first two parameters,
  // and the help text is what introspection reports for this method.
  explicit Add(XmlRpcServer* s) : XmlRpcServerMethod("sample.add", s) {}
  void execute(XmlRpcValue& p, XmlRpcValue& r) override { r = int(p[0]) + int(p[1]); }
  std::string help() override { return "Add two ints and return their sum"; }
};
class Fault : public XmlRpcServerMethod {
public:
  explicit Fault(XmlRpcServer* s) : XmlRpcServerMethod("sample.fault", s) {}
  // The fault's text comes from the first parameter and its code from the second, so the caller
  // controls both.
  void execute(XmlRpcValue& p, XmlRpcValue&) override {
    throw XmlRpcException(std::string(p[0]), int(p[1]));
  }
};

// Our server offers sample.add, echo and sample.fault with introspection on, and the Python script
// calls it at /RPC2. ErrorCapture is set up before the server thread starts, so everything the
// server reports while the script runs is collected. The test passes only if the script exits with
// 0, prints exactly "ok\n" and the server reported nothing.
TEST(InteropTest, PythonsClientCallsOurServer) {
  REQUIRE_PYTHON();
  XmlRpcServer server;
  Add add(&server);
  Echo echo(&server);
  Fault fault(&server);
  server.enableIntrospection(true);
  ASSERT_TRUE(server.bindAndListen(0, 16));
  ErrorCapture errors;
  ServerThread thread(server);
  ChildProcess client({"python3", kTestDir + "/python/peer_client.py",
                       "http://127.0.0.1:" + std::to_string(server.getPort()) + "/RPC2"});
  client.closeInput();
  std::string output = client.readRest(120.0);
  EXPECT_EQ(client.wait(30.0), 0) << output;
  EXPECT_EQ(output, "ok\n");
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

// A peer that puts bytes XML forbids in the names a fault quotes back (a call's or a multicall
// entry's method name, a name asked help for) still gets answers that XML readers take.
TEST(InteropTest, FaultsQuotingWhatAPeerSentAreWellFormed) {
  REQUIRE_PYTHON();
  XmlRpcServer server;
  Echo echo(&server);
  server.enableIntrospection(true);
  // Limits the server with setMaxValues(8) while the script runs.
  server.setMaxValues(8);
  // The trace of the call quotes the name as the fault does: nothing raw reaches the log either.
  transport_test::LogWatch traced(
      "XmlRpcServer::executeRequest: server calling method 'a\\x09b\\x0Ac\\x0Dd'", 2);
  ASSERT_TRUE(server.bindAndListen(0, 16));
  ServerThread thread(server);
  ChildProcess client({"python3", kTestDir + "/python/fault_text_client.py",
                       "http://127.0.0.1:" + std::to_string(server.getPort()) + "/RPC2"},
                      {}, true);
  client.closeInput();
  const std::string output = client.readRest(60.0);
  EXPECT_EQ(client.wait(30.0), 0) << output << client.readErrors(5.0);
  EXPECT_EQ(output, "ok\n");
  // A time limit of 0.0 means the trace must already have been seen once the script has exited.
  EXPECT_TRUE(traced.waitSeen(0.0));
}

// One value of every type, with the same XML form on both sides.
std::vector<XmlRpcValue> everyType() {
  // The array is passed with its length, 4, so the NUL byte is part of the binary value instead of
  // ending it.
  char bytes[] = {'\0', '\1', '\xff', 'b'};
  const XmlRpcValue list = array({XmlRpcValue(1), XmlRpcValue("two"), array({XmlRpcValue(3.5)})});
  XmlRpcValue strct;
  strct["a"] = true;
  strct["b c"]["d"] = "e";
  strct["b & c <d> 'e' \"f\" &amp;"] = "&#65;";  // names and strings come back exactly as sent
  // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // an int.
  return {XmlRpcValue(0),
          XmlRpcValue(-2147483647 - 1),
          XmlRpcValue(2147483647),
          XmlRpcValue(true),
          XmlRpcValue(false),
          XmlRpcValue(1.5),
          XmlRpcValue(-0.25),
          XmlRpcValue(""),
          XmlRpcValue("a<b>&\"'"),
          XmlRpcValue("caf\xc3\xa9"),
          dateTime(2007, 3, 15, 10, 20, 30),
          XmlRpcValue(bytes, 4),
          emptyArray(),
          list,
          strct,
          XmlRpcValue(1.25e-10),
          XmlRpcValue(0.1234567)};
}

void callsPython(XmlRpcClient& client) {
  XmlRpcValue params, result;
  params[0] = 2;
  params[1] = 3;
  ASSERT_TRUE(client.execute("add", params, result));
  EXPECT_EQ(result, XmlRpcValue(5));

  for (const XmlRpcValue& v : everyType()) {
    SCOPED_TRACE(v.toXml());
    XmlRpcValue one;
    // The value is wrapped as the only parameter. The result must equal the whole parameter array,
    // so echo gives back its parameters as a list.
    one[0] = v;
    ASSERT_TRUE(client.execute("echo", one, result));
    EXPECT_FALSE(client.isFault());
    EXPECT_EQ(result, one) << result;
  }

  XmlRpcValue faultParams;
  faultParams[0] = "bad thing";
  faultParams[1] = 7;
  // A fault still makes execute return true; only isFault tells a fault from a result. The fault
  // text is checked for containing "bad thing", not for equality.
  ASSERT_TRUE(client.execute("fault", faultParams, result));
  EXPECT_TRUE(client.isFault());
  EXPECT_EQ(int(result["faultCode"]), 7);
  EXPECT_NE(std::string(result["faultString"]).find("bad thing"), std::string::npos);

  // calls[0] is the only parameter: an array of two call structs. setSize(0) makes params an empty
  // array, so the member is present rather than missing.
  XmlRpcValue calls;
  calls[0][0]["methodName"] = "add";
  calls[0][0]["params"] = params;
  calls[0][1]["methodName"] = "nosuch";
  calls[0][1]["params"].setSize(0);
  ASSERT_TRUE(client.execute("system.multicall", calls, result));
  ASSERT_EQ(result.size(), 2);
  // An entry that succeeds comes back wrapped in a one-element array, hence [0][0]; the entry that
  // fails comes back as a struct with faultCode.
  EXPECT_EQ(result[0][0], XmlRpcValue(5));
  EXPECT_TRUE(result[1].hasMember("faultCode"));

  ASSERT_TRUE(client.execute("system.listMethods", XmlRpcValue(), result));
  bool found = false;
  for (int i = 0; i < result.size(); ++i) found = found || std::string(result[i]) == "add";
  EXPECT_TRUE(found) << result;
}

TEST(InteropTest, OurClientCallsPythonsServer) {
  REQUIRE_PYTHON();
  PythonServer python;
  ASSERT_GT(python.port(), 0);
  ErrorCapture errors;
  XmlRpcClient client("127.0.0.1", python.port());
  callsPython(client);  // Python closes every connection: each call after the first reconnects
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

// Python's http.server without a Content-length: every answer ends where its connection does.
TEST(InteropTest, OurClientReadsPythonsAnswersThatEndWithTheConnection) {
  REQUIRE_PYTHON();
  PythonServer python({"--no-length"});
  ASSERT_GT(python.port(), 0);
  ErrorCapture errors;
  XmlRpcClient client("127.0.0.1", python.port());
  callsPython(client);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(InteropTest, OurClientCallsPythonsServerOverTls) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  ca.trust("ca.pem");
  PythonServer python(ca.serverOptions("server"));
  ASSERT_GT(python.port(), 0);
  ErrorCapture errors;
  {
    XmlRpcClient client("localhost", python.port(), nullptr, true);
    callsPython(client);
    XmlRpcValue sni;
    ASSERT_TRUE(client.execute("last_sni", XmlRpcValue(), sni));
    EXPECT_EQ(sni, XmlRpcValue("localhost"));
  }
  XmlRpcClient byAddress("127.0.0.1", python.port(), nullptr, true);
  XmlRpcValue params, result;
  params[0] = 20;
  params[1] = 22;
  ASSERT_TRUE(byAddress.execute("add", params, result));
  EXPECT_EQ(result, XmlRpcValue(42));
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(InteropTest, LargeAnswersOverAKeptTlsConnection) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  ca.trust("ca.pem");
  std::vector<std::string> options = ca.serverOptions("server");
  // --http11 keeps the connection open on Python's side, so all three calls travel over one TLS
  // session.
  options.push_back("--http11");
  PythonServer python(options);
  ASSERT_GT(python.port(), 0);
  ErrorCapture errors;
  XmlRpcClient client("localhost", python.port(), nullptr, true);
  // Each answer takes many reads, and the connection stays open between them.
  for (int i = 0; i < 3; ++i) {
    // Sizes of 1048576, 1052675 and 1056774 bytes, filled with 'a', 'b' and 'c', so an answer left
    // over from the previous call cannot match.
    const std::string large(std::size_t(1024 * 1024 + 4099 * i), char('a' + i));
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("identity", XmlRpcValue(large), result, 30.0)) << errors.all();
    EXPECT_EQ(result, XmlRpcValue(large));
  }
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

// Each row sets the store's trusted CA, the certificate the server presents and the host the
// client names. The call must fail, and the certificate check must be reported in the message of
// XmlRpcClient::writeRequest, with the given reason.
TEST(InteropTest, AServerCertificateThatDoesNotCheckOutFailsTheCall) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  struct {
    const char* what;
    const char* trusted;
    const char* cert;
    const char* host;
    const char* reason;
  } cases[] = {
      {"unknown authority", "other-ca.pem", "server", "localhost",
       "certificate verification failed: unable to get local issuer certificate"},
      {"wrong address", "ca.pem", "name-only", "127.0.0.1",
       "certificate verification failed: IP address mismatch"},
      {"wrong name", "ca.pem", "ip-only", "localhost",
       "certificate verification failed: hostname mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ca.trust(c.trusted);
    PythonServer python(ca.serverOptions(c.cert));
    ASSERT_GT(python.port(), 0);
    ErrorCapture errors;
    XmlRpcClient client(c.host, python.port(), nullptr, true);
    XmlRpcValue result;
    EXPECT_FALSE(client.execute("add", XmlRpcValue(), result, 60.0));
    EXPECT_TRUE(errors.has(std::string("Error in XmlRpcClient::writeRequest: write error (") +
                           c.reason + ")."))
        << errors.all();
  }
}

// The client's trust settings replace the system's store (here SSL_CERT_FILE) or turn the check
// off; what cannot be loaded fails the call before a byte is sent.
TEST(InteropTest, TrustSettingsChooseWhichServersAreAccepted) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  // A folder with the test CA beside files that hold no certificate, and one with none at all.
  const std::string trusted = ca.path("trusted"), empty = ca.path("empty");
  // trusted holds ca.pem together with ca.key and a README, neither of which is a certificate;
  // empty holds only ca.key, which makes it a folder with no CA certificate at all.
  ASSERT_EQ(std::system(("mkdir '" + trusted + "' '" + empty + "' && cp '" + ca.path("ca.pem") +
                         "' '" + ca.path("ca.key") + "' '" + trusted + "/' && echo notes > '" +
                         trusted + "/README' && cp '" + ca.path("ca.key") + "' '" + empty + "/'")
                            .c_str()),
            0);
  PythonServer named(ca.serverOptions("server"));
  PythonServer ipOnly(ca.serverOptions("ip-only"));
  ASSERT_GT(named.port(), 0);
  ASSERT_GT(ipOnly.port(), 0);

  const std::string setupFailed = "Error in XmlRpcClient::doConnect: Could not set up TLS (";
  const std::string refused =
      "Error in XmlRpcClient::writeRequest: write error (certificate verification failed: ";
  // system is the CA placed in the store before each row. The server field refers to named or
  // ipOnly, both of which live until the end of the test. An empty error means the call must
  // succeed with 42 and leave no message.
  struct {
    const char* what;
    const char* system;  // the CA the system's store holds
    std::string caFile, caPath;
    bool insecure;
    const PythonServer& server;
    std::string error;  // "" when the call succeeds
  } cases[] = {
      {"CA file", "other-ca.pem", ca.path("ca.pem"), "", false, named, ""},
      {"CA folder", "other-ca.pem", "", trusted, false, named, ""},
      {"CA file and folder", "other-ca.pem", ca.path("other-ca.pem"), trusted, false, named, ""},
      {"system store only", "other-ca.pem", "", "", false, named,
       refused + "unable to get local issuer certificate)."},
      {"the CA file replaces the system store", "ca.pem", ca.path("other-ca.pem"), "", false, named,
       refused + "unable to get local issuer certificate)."},
      {"the host is still checked", "other-ca.pem", ca.path("ca.pem"), "", false, ipOnly,
       refused + "hostname mismatch)."},
      {"verification off", "other-ca.pem", "", "", true, named, ""},
      {"verification off, wrong host", "other-ca.pem", ca.path("other-ca.pem"), "", true, ipOnly,
       ""},
      {"missing CA file", "ca.pem", ca.path("nosuch.pem"), "", false, named,
       setupFailed + "cannot load CA certificates from the file " + ca.path("nosuch.pem")},
      {"a key is no CA file", "ca.pem", ca.path("ca.key"), "", false, named,
       setupFailed + "cannot load CA certificates from the file " + ca.path("ca.key")},
      {"missing CA folder", "ca.pem", "", ca.path("nosuch"), false, named,
       setupFailed + "cannot read the CA folder " + ca.path("nosuch") + ")."},
      {"CA folder without certificates", "ca.pem", "", empty, false, named,
       setupFailed + "no CA certificate in the folder " + empty + ")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the client is made, so each row sees only its own store.
    ca.trust(c.system);
    ErrorCapture errors;
    XmlRpcClient client("localhost", c.server.port(), nullptr, true);
    if (!c.caFile.empty()) client.setTlsCaFile(c.caFile);
    if (!c.caPath.empty()) client.setTlsCaPath(c.caPath);
    client.setTlsInsecureNoVerify(c.insecure);
    XmlRpcValue params, result;
    params[0] = 20;
    params[1] = 22;
    bool ok = client.execute("add", params, result, 60.0);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << errors.all();
      EXPECT_EQ(result, XmlRpcValue(42));
      EXPECT_TRUE(errors.messages().empty()) << errors.all();
    } else {
      EXPECT_FALSE(ok);
      // A failing row must leave exactly one message, and that message must contain the expected
      // text.
      EXPECT_EQ(errors.messages().size(), 1u) << errors.all();
      EXPECT_TRUE(errors.has(c.error)) << errors.all();
    }
  }
}

TEST(InteropTest, PythonsServerChecksOurBasicCredentials) {
  REQUIRE_PYTHON();
  const std::string login = "user-" + std::string(50, 'l');
  // The password includes a colon; only the login must be free of one for Basic credentials to
  // split correctly.
  const std::string password = "p@ss:" + std::string(60, 'w');  // a colon in the password too
  PythonServer python({"--auth", login + ":" + password});
  ASSERT_GT(python.port(), 0);
  XmlRpcValue params, result;
  params[0] = 1;
  params[1] = 2;

  XmlRpcClient good("127.0.0.1", python.port(), login.c_str(), password.c_str(), nullptr);
  ASSERT_TRUE(good.execute("add", params, result));
  EXPECT_EQ(result, XmlRpcValue(3));

  // A 401 answer carries no XML-RPC response.
  ErrorCapture errors;
  XmlRpcClient wrong("127.0.0.1", python.port(), login.c_str(), "nope", nullptr);
  EXPECT_FALSE(wrong.execute("add", params, result));
  XmlRpcClient none("127.0.0.1", python.port());
  EXPECT_FALSE(none.execute("add", params, result));
  // Two failed calls, the wrong password and no credentials, leave exactly two messages, and the
  // 401 text given below must be among them.
  EXPECT_EQ(errors.messages().size(), 2u) << errors.all();
  EXPECT_TRUE(
      errors.has("Error in XmlRpcClient::execute: HTTP status 401 (Unauthorized) in answer "
                 "to add: authentication required."))
      << errors.all();
}

TEST(InteropTest, TlsAndBasicCredentialsTogether) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  ca.trust("ca.pem");
  std::vector<std::string> options = ca.serverOptions("server");
  options.push_back("--auth");
  options.push_back("agent:s3cret");
  PythonServer python(options);
  ASSERT_GT(python.port(), 0);
  // TLS and Basic credentials on one client; all three calls must return 40 + 2 = 42.
  XmlRpcClient client("localhost", python.port(), "agent", "s3cret", nullptr, true);
  XmlRpcValue params, result;
  params[0] = 40;
  params[1] = 2;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.execute("add", params, result));
    EXPECT_EQ(result, XmlRpcValue(42));
  }
}

}  // namespace
