// The example programs: xmlrpc-server answers xmlrpc-call and Python's client; xmlrpc-call
// reaches Python's server over TLS with Basic credentials; exit codes tell results from faults;
// both programs document themselves.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <tarnwick/Version.h>
#include <tarnwick/XmlRpc.h>
#include "TestPeers.h"
#include "TestSupport.h"

using transport_test::ChildProcess;
using transport_test::commandWorks;
using transport_test::runProgram;
using transport_test::RunResult;

namespace {

#if defined(XMLRPC_EXAMPLE_SERVER) && defined(XMLRPC_EXAMPLE_CALL)
using transport_test::runExampleCall;

// The directory of the helper scripts, taken from the TRANSPORT_TEST_DIR build setting; the Python
// peers are found under its python/ folder.
const std::string kTestDir = TRANSPORT_TEST_DIR;

// Runs the example server as a child process on a port the system picks, and learns that port from
// the first line the server prints; the server gets SIGTERM when the object leaves scope, which
// for these tests is the end of the test or block.
class ExampleServer {
public:
  // _child is built from serverArgv(options) and env before the body runs, so the server is
  // already starting when the body waits up to 30 s for its first line. A line "listening on port
  // 41234" gives 41234, because atoi reads from offset 18, just past the prefix. Any other line,
  // or none, leaves _port at 0, which every test catches with ASSERT_GT(port(), 0) before using
  // the server.
  explicit ExampleServer(const std::vector<std::string>& options = {},
                         const std::vector<std::string>& env = {})
      : _child(serverArgv(options), env) {
    std::string line = _child.readLine(30.0);
    if (line.compare(0, 18, "listening on port ") == 0) _port = std::atoi(line.c_str() + 18);
  }
  // Only sends the signal; this destructor does not wait for the child to exit.
  ~ExampleServer() { _child.signal(SIGTERM); }
  int port() const { return _port; }

private:
  static std::vector<std::string> serverArgv(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {XMLRPC_EXAMPLE_SERVER, "--port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  ChildProcess _child;
  // 0 means no port was announced.
  int _port = 0;
};

// Each row gives the arguments, the exact stdout, the expected stderr and the exit status: 0 for a
// result, 2 for a fault, 64 for a usage error. The sums probe the 32-bit edges: 2147483646 + 1 =
// 2147483647 fits exactly, 2147483647 + 1 and -2147483648 + -1 fall outside and become fault -1,
// and -2147483648 + 2147483647 = -1 fits. Both HOST PORT and URL forms are used, with and without
// a path, and --uri /other has the same effect as putting /other in the URL.
TEST(ExamplesTest, TheExampleClientCallsTheExampleServer) {
  ExampleServer server;
  ASSERT_GT(server.port(), 0);
  const std::string port = std::to_string(server.port());
  const std::string url = "http://127.0.0.1:" + port;
  const std::string overflow = "fault -1: sample.add: the sum does not fit in a 32-bit int\n";
  struct {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {{"127.0.0.1", port, "sample.add", "2", "40"}, "42\n", "", 0},
      {{url, "sample.add", "2", "40"}, "42\n", "", 0},
      {{url + "/RPC2", "sample.add", "-2", "-40"}, "-42\n", "", 0},
      {{"--timeout", "0", url, "sample.add", "2147483646", "1"}, "2147483647\n", "", 0},
      {{url, "sample.add", "2147483647", "1"}, "", overflow, 2},
      {{url, "sample.add", "-2147483648", "-1"}, "", overflow, 2},
      {{url, "sample.add", "-2147483648", "2147483647"}, "-1\n", "", 0},
      {{"127.0.0.1", port, "echo", "1", "2.5", "true", "word", "string:7"},
       "[1, 2.5, true, \"word\", \"7\"]\n",
       "",
       0},
      {{url, "sample.fault", "bad", "7"}, "", "fault 7: bad\n", 2},
      {{url, "nosuch"}, "", "fault -1: nosuch: unknown method name\n", 2},
      {{"--uri", "/other", "127.0.0.1", port, "sample.add", "1", "1"}, "2\n", "", 0},
      {{url + "/other", "sample.add", "1", "1"}, "2\n", "", 0},
      {{"127.0.0.1"}, "", "xmlrpc-call: expected URL METHOD or HOST PORT METHOD\n", 64},
      {{"--timeout", "-1", url, "m"},
       "",
       "xmlrpc-call: --timeout expects a non-negative number of seconds, not '-1'\n",
       64},
      {{"ftp://127.0.0.1", "m"}, "", "xmlrpc-call: unknown scheme 'ftp' (http or https)\n", 64},
  };
  for (const auto& c : cases) {
    // The argument list is printed with any failure inside the loop, so a failing row can be
    // identified.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult result = runExampleCall(c.args);
    EXPECT_EQ(result.out, c.out);
    // A usage error also points at --help on a second line.
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    // Only usage errors are compared by prefix, because a further line follows them; every other
    // row must match stderr exactly, so an empty expected text means nothing may be written there.
    if (c.status != 64) {
      EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(result.status, c.status);
  }
  // Without python3 and its xmlrpc.client module this part is passed over silently; the calls of
  // the example client above still count.
  if (commandWorks("python3 -c 'import xmlrpc.client'")) {
    // Python's client is pointed at /RPC2 on the same example server.
    ChildProcess python({"python3", kTestDir + "/python/peer_client.py", url + "/RPC2"});
    // Closes the child's input, so the script gets end of input at once rather than waiting on its
    // stdin.
    python.closeInput();
    // Waits up to 120 s for the script's output; the exit status is then awaited for up to 30 s
    // and printed together with that output on failure.
    std::string output = python.readRest(120.0);
    EXPECT_EQ(python.wait(30.0), 0) << output;
    EXPECT_EQ(output, "ok\n");
  }
}

// A socket that is bound but never listening holds the port, so no other program can take it while
// connections to it are refused. Both address forms must then end with status 1, which the --help
// text gives as a transport failure rather than a fault or usage error.
TEST(ExamplesTest, TheExampleClientFailsWithoutAServer) {
  int holder = XmlRpc::XmlRpcSocket::socket();  // bound, never listening
  ASSERT_TRUE(XmlRpc::XmlRpcSocket::bind(holder, 0));
  const std::string port = std::to_string(XmlRpc::XmlRpcSocket::getPort(holder));
  EXPECT_EQ(runExampleCall({"127.0.0.1", port, "m"}).status, 1);
  EXPECT_EQ(runExampleCall({"http://127.0.0.1:" + port + "/RPC2", "m"}).status, 1);
  // Closed only after both runs, so the port stays held, and refused, throughout.
  XmlRpc::XmlRpcSocket::close(holder);
}

// A server that reads the call and never answers: the client gives up after its time limit.
TEST(ExamplesTest, TheExampleClientGivesUpAfterItsTimeLimit) {
  // The peer reads one request, then drains the connection until the client hangs up, so the
  // client can only stop by its own time limit.
  transport_test::ScriptedPeer silent([](int fd, int) {
    transport_test::ScriptedPeer::readRequest(fd);
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }  // until the client hangs up
  });
  ASSERT_GT(silent.port(), 0);
  auto started = std::chrono::steady_clock::now();
  RunResult result = runExampleCall(
      {"--timeout", "0.5", "http://127.0.0.1:" + std::to_string(silent.port()), "m"});
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // At least the 0.5 s asked for, so the client did not give up early.
  EXPECT_GE(seconds, 0.5);
  EXPECT_LT(seconds, 15.0);  // far below the default of 30 s, with room for a loaded machine
}

TEST(ExamplesTest, TheExampleServerListensOnTheAddressAskedFor) {
  ExampleServer loopback({"--bind", "127.0.0.1"});
  ASSERT_GT(loopback.port(), 0);
  RunResult result = runExampleCall(
      {"http://127.0.0.1:" + std::to_string(loopback.port()), "sample.add", "1", "2"});
  EXPECT_EQ(result.out, "3\n");
  // 192.0.2.1 is a documentation address no machine has: binding to it fails.
  RunResult foreign = runProgram({XMLRPC_EXAMPLE_SERVER, "--port", "0", "--bind", "192.0.2.1"});
  // Failing to bind must end with status 1 and name the failure on stderr.
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.err.find("Could not bind"), std::string::npos) << foreign.err;
}

// Each row gives the expected start of stdout, a text stdout must contain, and the exit status. An
// empty outHolds always matches, because find("") returns 0. A server started with no arguments,
// or with --bind missing its address, must stop with 64 and print nothing on stdout; a run that
// succeeds must print nothing on stderr.
TEST(ExamplesTest, TheExampleProgramsDocumentThemselves) {
  // The version line ends in the library's XMLRPC_VERSION in parentheses, so both programs must
  // report the version of the library they were built with.
  const std::string version = std::string("(") + XmlRpc::XMLRPC_VERSION + ")\n";
  struct {
    std::vector<std::string> argv;
    std::string outStart;
    std::string outHolds;
    int status;
  } cases[] = {
      {{XMLRPC_EXAMPLE_CALL, "--help"},
       "usage: xmlrpc-call [OPTIONS] URL METHOD [ARG...]\n",
       "Exit codes: 0 result, 1 transport failure, 2 fault, 64 usage error.\n",
       0},
      {{XMLRPC_EXAMPLE_CALL, "--version"}, "xmlrpc-call " + version, "", 0},
      {{XMLRPC_EXAMPLE_SERVER, "--help"},
       "usage: xmlrpc-server --port N [--bind ADDRESS]",
       "--bind ADDRESS",
       0},
      {{XMLRPC_EXAMPLE_SERVER, "--version"}, "xmlrpc-server " + version, "", 0},
      {{XMLRPC_EXAMPLE_SERVER}, "", "", 64},
      {{XMLRPC_EXAMPLE_SERVER, "--port", "0", "--bind"}, "", "", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    RunResult result = runProgram(c.argv);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_NE(result.out.find(c.outHolds), std::string::npos) << result.out;
    if (c.status == 0) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "");
    }
  }
}

// Python's server here uses TLS with the test CA's "server" certificate and requires the login me
// with the password pw. The client connects to localhost, the name the certificate is checked
// against, and trusts the test CA through SSL_CERT_FILE. When SSL_CERT_FILE points to the other
// CA, the same call must fail with status 1.
TEST(ExamplesTest, TheExampleClientSpeaksTlsWithCredentials) {
  REQUIRE_PYTHON();
  transport_test::TestCa ca;
  REQUIRE_CA(ca);
  std::vector<std::string> options = ca.serverOptions("server");
  options.push_back("--auth");
  options.push_back("me:pw");
  transport_test::PythonServer python(options);
  ASSERT_GT(python.port(), 0);
  const std::string port = std::to_string(python.port());
  RunResult ok = runExampleCall(
      {"--ssl", "--login", "me", "--password", "pw", "localhost", port, "add", "2", "3"},
      {"SSL_CERT_FILE=" + ca.path("ca.pem")});
  EXPECT_EQ(ok.out, "5\n");
  EXPECT_EQ(ok.status, 0);
  RunResult untrusted = runExampleCall(
      {"--ssl", "--login", "me", "--password", "pw", "localhost", port, "add", "2", "3"},
      {"SSL_CERT_FILE=" + ca.path("other-ca.pem")});
  EXPECT_EQ(untrusted.status, 1);
}

// The example server serves HTTPS with the test CA's certificate and requires the user alice,
// whose password comes from XMLRPC_PASSWORD and contains a space. Python's HTTPS client is tried
// first, then the example client, which takes the user from the URL and the password from the same
// variable. A wrong password must end with status 1 and a 401 on stderr.
TEST(ExamplesTest, TheExampleServerServesHttpsBehindALogin) {
  REQUIRE_PYTHON();
  transport_test::TestCa ca;
  REQUIRE_CA(ca);
  std::vector<std::string> options = ca.serverOptions("server");
  options.insert(options.end(), {"--user", "alice"});
  ExampleServer server(options, {"XMLRPC_PASSWORD=s3cret pass"});
  ASSERT_GT(server.port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());

  RunResult python = runProgram({"python3", kTestDir + "/python/peer_https_client.py", address,
                                 ca.path("ca.pem"), "alice", "s3cret pass"});
  EXPECT_EQ(python.out, "ok\n") << python.err;

  // Our own client, the password from the environment as the server takes it.
  const std::string url = "https://alice@" + address;
  RunResult ok = runExampleCall({"--cacert", ca.path("ca.pem"), url, "sample.add", "2", "3"},
                                {"XMLRPC_PASSWORD=s3cret pass"});
  EXPECT_EQ(ok.out, "5\n") << ok.err;
  RunResult refused = runExampleCall({"--cacert", ca.path("ca.pem"), url, "sample.add", "2", "3"},
                                     {"XMLRPC_PASSWORD=guess"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("401"), std::string::npos) << refused.err;
}

// The server serves the files of root/site. Besides index.html, that folder holds a symbolic link,
// out, to secret.txt, which lies outside it. Every path aimed at secret.txt must get the same 404
// text as a path that does not exist: plain "..", percent-encoded ".." and "/", the link, and the
// absolute path of the file. The rows also cover "/" serving index.html, a HEAD request and a PUT
// refused with 405.
TEST(ExamplesTest, TheExampleServerServesItsPagesToCurl) {
  if (!commandWorks("curl --version")) GTEST_SKIP() << "curl is not installed";
  char tmpl[] = "/tmp/vorlend-site-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  ASSERT_EQ(std::system(("mkdir '" + root + "/site' && printf home > '" + root +
                         "/site/index.html' && printf secret > '" + root +
                         "/secret.txt' && ln -s '" + root + "/secret.txt' '" + root + "/site/out'")
                            .c_str()),
            0);
  {
    // The server lives inside the block, so it is signalled before the folder is removed.
    ExampleServer server({"--pages", root + "/site"});
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string missing = "Nothing is served at this path.\n";
    struct {
      std::string options, path, code, body;
    } cases[] = {
        {"", "/", "200", "home"},
        {"", "/index.html", "200", "home"},
        {"-I -o /dev/null", "/index.html", "200", ""},
        {"-X PUT", "/index.html", "405", "This method is not served here.\n"},
        {"", "/nothing", "404", missing},
        {"", "/../secret.txt", "404", missing},
        {"", "/%2e%2e/secret.txt", "404", missing},
        {"", "/%2fsecret.txt", "404", missing},
        {"", "/out", "404", missing},
        {"", "/" + root + "/secret.txt", "404", missing},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.options + " " + c.path);
      // The body, then a line with the status code.
      RunResult r = runProgram(
          {"sh", "-c",
           "curl -s --path-as-is -w '\\n%{http_code}' " + c.options + " '" + base + c.path + "'"});
      // The last newline separates the body from the code: "home\n200" gives the body "home" and
      // the code "200". With -I and -o /dev/null, nothing is left before that newline, so the body
      // is empty.
      std::size_t nl = r.out.rfind('\n');
      ASSERT_NE(nl, std::string::npos) << r.out << r.err;
      EXPECT_EQ(r.out.substr(nl + 1), c.code);
      EXPECT_EQ(r.out.substr(0, nl), c.body);
    }
  }
  std::system(("rm -rf '" + root + "'").c_str());
}

// Each row must fail before serving anything: --user with an empty XMLRPC_PASSWORD gives 64,
// --cert without --key gives 64, and a certificate paired with the key ip-only.key gives 1. Stdout
// must stay empty in every case.
TEST(ExamplesTest, TheExampleServerRefusesToStartWithoutWhatItNeeds) {
  transport_test::TestCa ca;
  REQUIRE_CA(ca);
  struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
    int status;
  } cases[] = {
      {{"--user", "alice"},
       {"XMLRPC_PASSWORD="},
       "xmlrpc-server: --user needs the password in the environment variable XMLRPC_PASSWORD\n",
       64},
      {{"--cert", ca.path("server.pem")}, {}, "", 64},
      {{"--cert", ca.path("server.pem"), "--key", ca.path("ip-only.key")},
       {},
       "XmlRpcServer::setTlsCertificate: cannot load the private key",
       1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {XMLRPC_EXAMPLE_SERVER, "--port", "0"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(argv));
    RunResult result = runProgram(argv, c.env);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    // Compared as a prefix, so an empty expected text accepts any stderr.
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
  }
}

#else

// Built when XMLRPC_EXAMPLE_SERVER or XMLRPC_EXAMPLE_CALL is not defined; this reports the missing
// programs as a skip, so it is not mistaken for a pass.
TEST(ExamplesTest, TheExampleProgramsAreNotBuilt) {
  GTEST_SKIP() << "the example programs are not part of this build";
}

#endif

}  // namespace
