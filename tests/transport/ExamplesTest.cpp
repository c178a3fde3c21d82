// The example programs: xmlrpc-server answers xmlrpc-call and Python's client; xmlrpc-call
// reaches Python's server over TLS with Basic credentials; exit codes tell results from faults.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include <tarnwick/XmlRpc.h>

using transport_test::ChildProcess;
using transport_test::commandWorks;

namespace {

#if defined(XMLRPC_EXAMPLE_SERVER) && defined(XMLRPC_EXAMPLE_CALL)

// TRANSPORT_TEST_DIR is a macro set at build time. The Python helpers and make-test-ca.sh are
// found under it.
const std::string kTestDir = TRANSPORT_TEST_DIR;

// Runs xmlrpc-call with the arguments; its standard output and exit status.
std::pair<std::string, int> runCall(const std::vector<std::string>& args,
                                    const std::vector<std::string>& env = {}) {
  // argv[0] is the path of the built client program, taken from the XMLRPC_EXAMPLE_CALL macro.
  std::vector<std::string> argv = {XMLRPC_EXAMPLE_CALL};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess call(argv, env);
  // The child's input is closed first, so it gets end of file if it reads. Output is then read to
  // the end for up to 60 seconds, and the exit status is awaited for up to 30.
  call.closeInput();
  std::string out = call.readRest(60.0);
  return {out, call.wait(30.0)};
}

// Runs the example server on port 0 and learns the port that was actually chosen from the first
// line the server prints.
class ExampleServer {
public:
  ExampleServer() : _child({XMLRPC_EXAMPLE_SERVER, "--port", "0"}) {
    std::string line = _child.readLine(30.0);
    // The prefix is 18 characters long, so "listening on port 40123" gives 40123. Any other first
    // line within 30 seconds leaves the port at 0, and the test stops at ASSERT_GT.
    if (line.compare(0, 18, "listening on port ") == 0) _port = std::atoi(line.c_str() + 18);
  }
  // The server is sent SIGTERM when the test's scope ends.
  ~ExampleServer() { _child.signal(SIGTERM); }
  int port() const { return _port; }

private:
  ChildProcess _child;
  int _port = 0;
};

TEST(ExamplesTest, TheExampleClientCallsTheExampleServer) {
  ExampleServer server;
  ASSERT_GT(server.port(), 0);
  std::string port = std::to_string(server.port());
  struct {
    std::vector<std::string> args;
    std::string output;
    int status;
  } cases[] = {
      {{"127.0.0.1", port, "sample.add", "2", "40"}, "42\n", 0},
      {{"127.0.0.1", port, "echo", "1", "2.5", "true", "word", "string:7"}, "{1,2.5,1,word,7}\n", 0},
      {{"127.0.0.1", port, "sample.fault", "bad", "7"}, "fault 7: bad\n", 2},
      {{"127.0.0.1", port, "nosuch"}, "fault -1: nosuch: unknown method name\n", 2},
      {{"--uri", "/other", "127.0.0.1", port, "sample.add", "1", "1"}, "2\n", 0},
      {{"127.0.0.1"}, "", 64},
  };
  // Each row gives the exact standard output, including its newline, and the exit status. A result
  // exits with 0, a fault with 2, and too few arguments with 64.
  for (const auto& c : cases) {
    auto result = runCall(c.args);
    EXPECT_EQ(result.first, c.output);
    EXPECT_EQ(result.second, c.status) << result.first;
  }
  // The Python client part runs only where python3 can import xmlrpc.client. Otherwise it is
  // passed over without a skip notice.
  if (commandWorks("python3 -c 'import xmlrpc.client'")) {
    ChildProcess python({"python3", kTestDir + "/python/peer_client.py",
                         "http://127.0.0.1:" + port + "/RPC2"});
    python.closeInput();
    std::string output = python.readRest(120.0);
    EXPECT_EQ(python.wait(30.0), 0) << output;
    EXPECT_EQ(output, "ok\n");
  }
}

TEST(ExamplesTest, TheExampleClientFailsWithoutAServer) {
  // The socket is bound to a port the system chose and is never set listening, so a connection to
  // that port is refused. Holding the socket keeps the port from going to another listener while
  // the client runs.
  int holder = XmlRpc::XmlRpcSocket::socket();  // bound, never listening
  ASSERT_TRUE(XmlRpc::XmlRpcSocket::bind(holder, 0));
  auto result = runCall({"127.0.0.1", std::to_string(XmlRpc::XmlRpcSocket::getPort(holder)), "m"});
  // Status 1 is the client's answer when no server can be reached, as opposed to 2 for a fault.
  EXPECT_EQ(result.second, 1);
  XmlRpc::XmlRpcSocket::close(holder);
}

TEST(ExamplesTest, TheExampleClientSpeaksTlsWithCredentials) {
  if (!commandWorks("python3 -c 'import xmlrpc.server, ssl'") || !commandWorks("openssl version"))
    GTEST_SKIP() << "python3 or the openssl command is missing";
  char tmpl[] = "/tmp/vorlend-tls-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // The script fills dir with the CA and server files used below, and its status has to be 0.
  ASSERT_EQ(std::system(("sh '" + kTestDir + "/make-test-ca.sh' '" + dir + "'").c_str()), 0);
  {
    ChildProcess python({"python3", kTestDir + "/python/peer_server.py", "--cert",
                         dir + "/server.pem", "--key", dir + "/server.key", "--auth", "me:pw"});
    // The Python server first prints "port N". The text after the five-character prefix is passed
    // on unchanged as the port argument.
    std::string line = python.readLine(60.0);
    ASSERT_EQ(line.compare(0, 5, "port "), 0) << line;
    std::string port = line.substr(5);
    // SSL_CERT_FILE points at the test CA, so the client accepts the server's certificate for
    // "localhost".
    std::vector<std::string> env = {"SSL_CERT_FILE=" + dir + "/ca.pem"};
    auto ok = runCall({"--ssl", "--login", "me", "--password", "pw", "localhost", port, "add", "2",
                       "3"},
                      env);
    EXPECT_EQ(ok.first, "5\n");
    EXPECT_EQ(ok.second, 0);
    // The same call, but trusting a different CA. The certificate check then fails, and the status
    // is 1, as it would be for a server that cannot be reached.
    auto untrusted = runCall({"--ssl", "--login", "me", "--password", "pw", "localhost", port,
                              "add", "2", "3"},
                             {"SSL_CERT_FILE=" + dir + "/other-ca.pem"});
    EXPECT_EQ(untrusted.second, 1);
    // Input is closed and the server is awaited for up to 20 seconds. The folder holding the keys
    // is removed after the scope ends.
    python.closeInput();
    python.wait(20.0);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

#else

// Without both macros the file still defines one test, so the suite reports it as skipped rather
// than absent.
TEST(ExamplesTest, TheExampleProgramsAreNotBuilt) {
  GTEST_SKIP() << "the example programs are not part of this build";
}

#endif

}  // namespace
