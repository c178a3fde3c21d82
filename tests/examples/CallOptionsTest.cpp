// xmlrpc-call's command line: the URL and the older HOST PORT form, where the login and password
// come from, the time limit, and the usage errors (exit 64) that stop a call before it is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call/CallOptions.h"

using xmlrpc_call::CallOptions;
using xmlrpc_call::parseCallOptions;

namespace {

TEST(CallOptionsTest, ReadsTheTargetAndItsCredentials) {
  struct {
    std::vector<std::string> args;
    const char* envPassword;
    bool tls;
    std::string host;
    int port;
    std::string path;
    bool hasLogin;
    std::string login, password;
  } cases[] = {
      {{"http://h", "m"}, nullptr, false, "h", 80, "/RPC2", false, "", ""},
      {{"https://h:8443/x", "m"}, nullptr, true, "h", 8443, "/x", false, "", ""},
      {{"h", "8080", "m"}, nullptr, false, "h", 8080, "/RPC2", false, "", ""},
      {{"--ssl", "--uri", "/p", "h", "443", "m"}, nullptr, true, "h", 443, "/p", false, "", ""},
      {{"--uri=/p", "http://h/x", "m"}, nullptr, false, "h", 80, "/p", false, "", ""},
      {{"http://u:pw@h", "m"}, "env", false, "h", 80, "/RPC2", true, "u", "pw"},
      {{"http://u@h", "m"}, "env", false, "h", 80, "/RPC2", true, "u", "env"},
      {{"http://u@h", "m"}, nullptr, false, "h", 80, "/RPC2", true, "u", ""},
      {{"--login", "l", "http://h", "m"}, "env", false, "h", 80, "/RPC2", true, "l", "env"},
      {{"--login", "l", "http://u:pw@h", "m"}, "env", false, "h", 80, "/RPC2", true, "l", "pw"},
      {{"--password", "p", "http://u:pw@h", "m"}, "env", false, "h", 80, "/RPC2", true, "u", "p"},
      {{"--password=", "http://u:pw@h", "m"}, "env", false, "h", 80, "/RPC2", true, "u", ""},
      {{"--login", "l", "--password", "p", "h", "80", "m"},
       "env",
       false,
       "h",
       80,
       "/RPC2",
       true,
       "l",
       "p"},
      // Without a login the environment's password is not used.
      {{"http://h", "m"}, "env", false, "h", 80, "/RPC2", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CallOptions o;
    std::string error;
    ASSERT_TRUE(parseCallOptions(c.args, c.envPassword, o, error)) << error;
    EXPECT_EQ(o.action, CallOptions::Call);
    EXPECT_EQ(o.tls, c.tls);
    EXPECT_EQ(o.host, c.host);
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(o.path, c.path);
    EXPECT_EQ(o.hasLogin, c.hasLogin);
    EXPECT_EQ(o.login, c.login);
    EXPECT_EQ(o.password, c.password);
    EXPECT_EQ(o.method, "m");
  }
}

TEST(CallOptionsTest, ReadsTheOtherOptionsAndTheArguments) {
  CallOptions o;
  std::string error;
  ASSERT_TRUE(parseCallOptions({"--json", "--insecure", "--cacert", "ca.pem", "--timeout", "2.5",
                                "--verbosity=3", "--", "http://h", "sum", "1", "--json", "-2"},
                               nullptr, o, error))
      << error;
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.insecure);
  EXPECT_EQ(o.caFile, "ca.pem");
  EXPECT_EQ(o.timeout, 2.5);
  EXPECT_EQ(o.verbosity, 3);
  EXPECT_EQ(o.method, "sum");
  // After the method everything is an argument, dashes or not.
  ASSERT_EQ(o.params.size(), 3);
  EXPECT_EQ(o.params[0], XmlRpc::XmlRpcValue(1));
  EXPECT_EQ(o.params[1], XmlRpc::XmlRpcValue("--json"));
  EXPECT_EQ(o.params[2], XmlRpc::XmlRpcValue(-2));

  ASSERT_TRUE(parseCallOptions({"http://h", "m"}, nullptr, o, error));
  EXPECT_EQ(o.params.getType(), XmlRpc::XmlRpcValue::TypeArray);
  EXPECT_EQ(o.params.size(), 0);
  EXPECT_FALSE(o.json);
  EXPECT_FALSE(o.insecure);
  EXPECT_TRUE(o.caFile.empty());
  EXPECT_EQ(o.verbosity, -1);

  ASSERT_TRUE(parseCallOptions({"--help", "--no-such-option"}, nullptr, o, error));
  EXPECT_EQ(o.action, CallOptions::Help);
  ASSERT_TRUE(parseCallOptions({"--version"}, nullptr, o, error));
  EXPECT_EQ(o.action, CallOptions::Version);
}

TEST(CallOptionsTest, TheTimeLimitIs30SecondsUnlessSaidOtherwise) {
  struct {
    std::vector<std::string> options;
    double timeout;  // negative: none
  } cases[] = {
      {{}, 30.0},
      {{"--timeout", "5"}, 5.0},
      {{"--timeout=0.25"}, 0.25},
      {{"--timeout", "1e2"}, 100.0},
      {{"--timeout", "0"}, -1.0},
      {{"--timeout", "0.0"}, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    args.push_back("http://h");
    args.push_back("m");
    CallOptions o;
    std::string error;
    ASSERT_TRUE(parseCallOptions(args, nullptr, o, error)) << error;
    EXPECT_EQ(o.timeout, c.timeout);
  }
}

TEST(CallOptionsTest, UsageErrors) {
  struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "expected a URL and a method"},
      {{"http://h"}, "expected a method name"},
      {{"http://h", ""}, "expected a method name"},
      {{"h", "80"}, "expected URL METHOD or HOST PORT METHOD"},
      {{"h", "port", "m"}, "bad port 'port' (1 to 65535)"},
      {{"h", "70000", "m"}, "bad port '70000' (1 to 65535)"},
      {{"gopher://h", "m"}, "unknown scheme 'gopher' (http or https)"},
      {{"http://h:99999", "m"}, "bad port '99999' (1 to 65535)"},
      {{"--timeout", "abc", "http://h", "m"},
       "--timeout expects a non-negative number of seconds, not 'abc'"},
      {{"--timeout", "-1", "http://h", "m"},
       "--timeout expects a non-negative number of seconds, not '-1'"},
      {{"--timeout", "", "http://h", "m"},
       "--timeout expects a non-negative number of seconds, not ''"},
      {{"--timeout", "5s", "http://h", "m"},
       "--timeout expects a non-negative number of seconds, not '5s'"},
      {{"--timeout", "inf", "http://h", "m"},
       "--timeout expects a non-negative number of seconds, not 'inf'"},
      {{"--timeout", "nan", "http://h", "m"},
       "--timeout expects a non-negative number of seconds, not 'nan'"},
      {{"--timeout"}, "--timeout needs a value"},
      {{"--verbosity", "loud", "http://h", "m"},
       "--verbosity expects a level from 0 to 5, not 'loud'"},
      {{"--cacert", "", "http://h", "m"}, "--cacert needs a file"},
      {{"--json=yes", "http://h", "m"}, "--json takes no value"},
      {{"--frobnicate", "http://h", "m"}, "unknown option --frobnicate"},
      {{"--password", "p", "http://h", "m"},
       "a password needs a login (--login or user@ in the URL)"},
      {{"http://u:pw@", "m"}, "the URL names no host"},
      {{"http://h", "m", "1", "int:x"},
       "argument 2: int: expects a whole number from -2147483648 to 2147483647, not 'x'"},
      {{"http://h", "m", "[1, 2"},
       "argument 1: bad JSON at character 6: expected ',' or ']' in an array"},
      {{"http://h", "m", "date:"}, "argument 1: date: needs a value after the prefix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CallOptions o;
    std::string error;
    EXPECT_FALSE(parseCallOptions(c.args, "env", o, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(CallOptionsTest, TheUsageDocumentsTheExitCodesAndEveryOption) {
  const std::string usage = xmlrpc_call::callUsage();
  for (const char* word :
       {"--help", "--version", "--timeout", "--cacert", "--insecure", "--login", "--password",
        "XMLRPC_PASSWORD", "--json", "string:", "int:", "double:", "bool:", "base64:", "date:",
        "Exit codes: 0 result, 1 transport failure, 2 fault, 64 usage error."})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
