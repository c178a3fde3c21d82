// xmlrpc-call against Python's standard xmlrpc.server: every way of typing an argument reaches
// Python as the type meant and comes back printed in both output forms; the trust options and
// every source of the password work against a server of the test CA.
#include <gtest/gtest.h>

#include <string>

#include "TestPeers.h"
#include "TestSupport.h"

using transport_test::PythonServer;
using transport_test::RunResult;
using transport_test::TestCa;

namespace {

#ifdef XMLRPC_EXAMPLE_CALL
using transport_test::runExampleCall;

// Each argument goes through three runs of the example client: "kinds" must report the Python type
// the server received, and "identity" must send the value back, printed plainly and with --json.
// -2147483648 stays an int, while 99999999999, outside that range, goes as a float. Prefixes such
// as int:, double:, string: or base64: force a type. Strings are quoted only with --json, and the
// dict comes back with "a" ahead of "b c" although it was sent after it.
TEST(CallInteropTest, EveryKindOfArgumentReachesPythonAsMeant) {
  REQUIRE_PYTHON();
  PythonServer python;
  ASSERT_GT(python.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(python.port()) + "/RPC2";
  struct {
    std::string argument;
    std::string pythonType;  // what Python's server received
    std::string text;        // the value sent back, printed plainly
    std::string json;        // and with --json
  } cases[] = {
      {"42", "int", "42", "42"},
      {"-2147483648", "int", "-2147483648", "-2147483648"},
      {"int:7", "int", "7", "7"},
      {"1.5", "float", "1.5", "1.5"},
      {"-2.5e-3", "float", "-0.0025", "-0.0025"},
      {"double:2", "float", "2.0", "2.0"},
      {"99999999999", "float", "99999999999.0", "99999999999.0"},
      {"true", "bool", "true", "true"},
      {"bool:0", "bool", "false", "false"},
      {"word", "str", "word", "\"word\""},
      {"string:42", "str", "42", "\"42\""},
      {"string:", "str", "", "\"\""},
      {"a<b>&\"c\" caf\xc3\xa9", "str", "a<b>&\"c\" caf\xc3\xa9", "\"a<b>&\\\"c\\\" caf\xc3\xa9\""},
      {"base64:AAH/Yg==", "Binary", "AAH/Yg==", "\"AAH/Yg==\""},
      {"base64:", "Binary", "", "\"\""},
      {"date:2026-03-14T10:20:30", "DateTime", "2026-03-14T10:20:30", "\"2026-03-14T10:20:30\""},
      {"date:20070415T01:02:03", "DateTime", "2007-04-15T01:02:03", "\"2007-04-15T01:02:03\""},
      {"[1, \"a\", {\"k\": 2.5}]", "list", "[1, \"a\", {\"k\": 2.5}]", "[1, \"a\", {\"k\": 2.5}]"},
      {"[]", "list", "[]", "[]"},
      {"{\"b c\": [true, \"x\\ny\"], \"a\": {}}", "dict", "{\"a\": {}, \"b c\": [true, \"x\\ny\"]}",
       "{\"a\": {}, \"b c\": [true, \"x\\ny\"]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // The kinds answer is printed with --json, so the single type name arrives as a JSON list of
    // one string.
    RunResult kinds = runExampleCall({"--json", url, "kinds", c.argument});
    EXPECT_EQ(kinds.out, "[\"" + c.pythonType + "\"]\n") << kinds.err;
    RunResult text = runExampleCall({url, "identity", c.argument});
    EXPECT_EQ(text.out, c.text + "\n") << text.err;
    EXPECT_EQ(text.status, 0);
    RunResult json = runExampleCall({"--json", url, "identity", c.argument});
    EXPECT_EQ(json.out, c.json + "\n") << json.err;
    EXPECT_EQ(json.status, 0);
  }
  // Python's own faults arrive as faults.
  RunResult fault = runExampleCall({url, "fault", "it broke", "9"});
  // A fault prints nothing on standard output, prints its code and text on standard error, and
  // exits with 2, distinct from the status 1 that the failed calls of the trust test expect.
  EXPECT_EQ(fault.out, "");
  EXPECT_EQ(fault.err, "fault 9: it broke\n");
  EXPECT_EQ(fault.status, 2);
}

// The server needs a certificate from the test CA and Basic login me with password p@ss:w, whose
// '@' and ':' test how the user part of a URL is split. Trust comes only from --cacert or
// --insecure, and a wrong CA file fails like none. Options win over the URL, so a URL password of
// "no" or a URL login of "you" gives way. In a URL, %40 and %3A must decode to '@' and ':'.
TEST(CallInteropTest, TrustOptionsAndPasswordsAgainstTheTestCa) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  std::vector<std::string> options = ca.serverOptions("server");
  options.push_back("--auth");
  options.push_back("me:p@ss:w");
  PythonServer python(options);
  ASSERT_GT(python.port(), 0);
  const std::string host = "localhost:" + std::to_string(python.port());
  // The system's store trusts only the other CA, so only the options can make the call work.
  const std::string systemStore = "SSL_CERT_FILE=" + ca.path("other-ca.pem");
  // This uses the attached --cacert=FILE spelling, while the "another CA file" case passes the
  // file as a separate argument, so both forms are covered.
  const std::string cacert = "--cacert=" + ca.path("ca.pem");
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string envPassword;  // XMLRPC_PASSWORD: used only when nothing else gives one
    int status;
  } cases[] = {
      {"trusted by --cacert",
       {cacert, "--login", "me", "--password", "p@ss:w", "https://" + host},
       "wrong",
       0},
      {"refused without it",
       {"--login", "me", "--password", "p@ss:w", "https://" + host},
       "wrong",
       1},
      {"another CA file",
       {"--cacert", ca.path("other-ca.pem"), "--login", "me", "--password", "p@ss:w",
        "https://" + host},
       "wrong",
       1},
      {"accepted with --insecure",
       {"--insecure", "--login", "me", "--password", "p@ss:w", "https://" + host},
       "wrong",
       0},
      {"password in the URL", {cacert, "https://me:p%40ss%3Aw@" + host + "/RPC2"}, "wrong", 0},
      {"password in the environment", {cacert, "https://me@" + host}, "p@ss:w", 0},
      {"--password before the URL's",
       {cacert, "--password", "p@ss:w", "https://me:no@" + host},
       "wrong",
       0},
      {"--login before the URL's",
       {cacert, "--login", "me", "https://you:p@ss:w@" + host},
       "wrong",
       0},
      {"wrong password", {cacert, "https://me:nope@" + host}, "p@ss:w", 1},
      {"no credentials", {cacert, "https://" + host}, "p@ss:w", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case ends with the same call, add 2 3, placed after its options and URL, so a success
    // prints 5.
    std::vector<std::string> args = c.args;
    args.push_back("add");
    args.push_back("2");
    args.push_back("3");
    // XMLRPC_PASSWORD is set on every run, to "wrong" where another source must win, so a client
    // that preferred the environment would fail those cases with status 1.
    RunResult result = runExampleCall(args, {systemStore, "XMLRPC_PASSWORD=" + c.envPassword});
    EXPECT_EQ(result.status, c.status) << result.err;
    // A failed call must print nothing on standard output.
    EXPECT_EQ(result.out, c.status == 0 ? "5\n" : "");
  }
}

#else

// Without XMLRPC_EXAMPLE_CALL the suite still appears in reports, as one skipped test.
TEST(CallInteropTest, TheExampleClientIsNotBuilt) {
  GTEST_SKIP() << "the example programs are not part of this build";
}

#endif

}  // namespace
