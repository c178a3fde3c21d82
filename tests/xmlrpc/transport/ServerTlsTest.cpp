// The server over TLS: our client and the openssl command reach it with the test CA, a plain
// request on its port is turned away alone, connections stalled in their handshake hold nobody
// up and age out, and a certificate read again serves new connections while open ones keep theirs.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "TestPeers.h"
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::callXml;
using transport_test::Echo;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::Increment;
using transport_test::RawConnection;
using transport_test::ServerThread;
using transport_test::TestCa;

namespace {

// "reload": reads the server's certificate files again, on the server's own thread.
class Reload : public XmlRpcServerMethod {
public:
  explicit Reload(XmlRpcServer* s) : XmlRpcServerMethod("reload", s) {}
  void execute(XmlRpcValue&, XmlRpcValue& r) override {
    std::string why;
    r = _server->reloadTlsCertificate(&why) ? std::string("reloaded") : why;
  }
};

// "peer": how the call came, as the method sees it.
class Peer : public XmlRpcServerMethod {
public:
  explicit Peer(XmlRpcServer* s) : XmlRpcServerMethod("peer", s) {}
  void execute(XmlRpcValue&, XmlRpcValue& r) override {
    const XmlRpcCallContext& call = _server->callContext();
    r[0] = call.peerAddress;
    r[1] = call.tls;
    r[2] = call.user;
  }
};

// "blob": a string of p[0] bytes, an answer that takes many writes.
class Blob : public XmlRpcServerMethod {
public:
  explicit Blob(XmlRpcServer* s) : XmlRpcServerMethod("blob", s) {}
  void execute(XmlRpcValue& p, XmlRpcValue& r) override {
    r = std::string(std::size_t(int(p[0])), 'b');
  }
};

// Tells when the whole of its request has been handed to the socket.
class SentWatchClient : public XmlRpcClient {
public:
  using XmlRpcClient::XmlRpcClient;
  std::atomic<bool> sent{false};

protected:
  bool writeRequest() override {
    const bool ok = XmlRpcClient::writeRequest();
    if (ok && _connectionState == READ_HEADER) sent = true;
    return ok;
  }
};

// Whether, within seconds, the client's request is out and the peer has taken every byte of it.
bool requestArrived(SentWatchClient& client, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int unacknowledged = -1;
    if (client.sent && ioctl(client.getfd(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0)
      return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool callInc(XmlRpcClient& client, int n, int* answer, double timeout = 20.0) {
  XmlRpcValue params, result;
  params[0] = n;
  if (!client.execute("inc", params, result, timeout) || client.isFault()) return false;
  *answer = int(result);
  return true;
}

void copyFile(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::system(("cp '" + from + "' '" + to + "'").c_str()), 0);
}

TEST(ServerTlsTest, CallsOverTlsCarryTheirPeerAndAPlainRequestIsTurnedAwayAlone) {
  TestCa ca;
  REQUIRE_CA(ca);
  XmlRpcServer server;
  Increment inc(&server);
  Peer peer(&server);
  ASSERT_TRUE(server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  EXPECT_TRUE(server.servesTls());
  ASSERT_TRUE(server.bindAndListen(0));
  const int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  XmlRpcClient client("127.0.0.1", port, nullptr, true);
  client.setTlsCaFile(ca.path("ca.pem"));
  int answer = 0;
  ASSERT_TRUE(callInc(client, 41, &answer)) << errors.all();
  EXPECT_EQ(answer, 42);

  // Plain HTTP on the TLS port: that connection ends, the TLS one goes on.
  RawConnection plain(port);
  ASSERT_TRUE(plain.send(httpPost(callXml("inc", {1}))));
  EXPECT_EQ(plain.readAll().find("HTTP/1.1 200"), std::string::npos);
  ASSERT_TRUE(callInc(client, 1, &answer));
  EXPECT_EQ(answer, 2);

  XmlRpcValue result;
  ASSERT_TRUE(client.execute("peer", XmlRpcValue(), result, 20.0));
  EXPECT_EQ(result[0], XmlRpcValue("127.0.0.1"));
  EXPECT_EQ(result[1], XmlRpcValue(true));
  EXPECT_EQ(result[2], XmlRpcValue(""));
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

// The server reads a request in steps of bounded size. When the last bytes of one have all come
// while it was busy, TLS may have taken them off the socket in a step before: the socket then
// never tells of them again, and the request must be read on all the same.
TEST(ServerTlsTest, ARequestThatCameWholeWhileTheServerWasBusyIsAnswered) {
  TestCa ca;
  REQUIRE_CA(ca);
  XmlRpcServer server;
  Echo echo(&server);
  ASSERT_TRUE(server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  ASSERT_TRUE(server.bindAndListen(0));
  ErrorCapture errors;
  SentWatchClient client("127.0.0.1", server.getPort(), nullptr, true);
  client.setTlsCaFile(ca.path("ca.pem"));
  XmlRpcValue params, result;
  params[0] = std::string("hello");
  {
    ServerThread thread(server);
    ASSERT_TRUE(client.execute("echo", params, result, 20.0)) << errors.all();
  }

  // A small request, and ones whose end lies in the TLS record where the server's first step
  // (the header's, 64 KiB and a bit) stops; all of them fit in the socket buffers of loopback.
  const std::size_t sizes[] = {1000, 72000, 76000, 80000};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    params[0] = std::string(size, 'x');
    client.sent = false;
    bool answered = false;
    // The server does not run until the whole request has reached its socket.
    std::thread caller([&] { answered = client.execute("echo", params, result, 20.0); });
    const bool arrived = requestArrived(client, 20.0);
    {
      ServerThread thread(server);
      caller.join();
    }
    ASSERT_TRUE(arrived) << "the request did not reach the server's socket whole";
    ASSERT_TRUE(answered) << errors.all();
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(std::string(result[0]).size(), size);
  }
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(ServerTlsTest, APeerThatResetsWhileItsAnswerIsWrittenCostsNothingElse) {
  REQUIRE_PYTHON();
  TestCa ca;
  REQUIRE_CA(ca);
  XmlRpcServer server;
  Increment inc(&server);
  Blob blob(&server);
  ASSERT_TRUE(server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  ASSERT_TRUE(server.bindAndListen(0));
  const std::string port = std::to_string(server.getPort());
  ServerThread thread(server);

  // Python asks for 8 MB, reads a little of it and resets the connection: the server's writes
  // fail (without a SIGPIPE, which would end this process) and it goes on serving.
  const std::string script =
      "import socket, ssl, struct, sys\n"
      "c = ssl.create_default_context(cafile=sys.argv[2])\n"
      "s = c.wrap_socket(socket.create_connection(('127.0.0.1', int(sys.argv[1]))),"
      " server_hostname='127.0.0.1')\n"
      "body = b'<?xml version=\"1.0\"?><methodCall><methodName>blob</methodName><params>"
      "<param><value><i4>8000000</i4></value></param></params></methodCall>'\n"
      "s.sendall(b'POST /RPC2 HTTP/1.1\\r\\nContent-length: %d\\r\\n\\r\\n' % len(body) + body)\n"
      "s.recv(1000)\n"
      "s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))\n"
      "s.close()\n"
      "print('reset')\n";
  for (int i = 0; i < 3; ++i) {
    transport_test::RunResult r =
        transport_test::runProgram({"python3", "-c", script, port, ca.path("ca.pem")});
    ASSERT_EQ(r.out, "reset\n") << r.err;
  }
  XmlRpcClient client("127.0.0.1", server.getPort(), nullptr, true);
  client.setTlsCaFile(ca.path("ca.pem"));
  int answer = 0;
  ASSERT_TRUE(callInc(client, 1, &answer));
  EXPECT_EQ(answer, 2);
}

TEST(ServerTlsTest, OpensslsClientSpeaksTls12AndLaterOnly) {
  TestCa ca;
  REQUIRE_CA(ca);
  XmlRpcServer server;
  Increment inc(&server);
  ASSERT_TRUE(server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  ASSERT_TRUE(server.bindAndListen(0));
  const std::string port = std::to_string(server.getPort());
  ServerThread thread(server);
  struct {
    const char* version;
    bool accepted;
  } cases[] = {{"-tls1_2", true}, {"-tls1_3", true}, {"-tls1_1", false}, {"-tls1", false}};
  for (const auto& c : cases) {
    std::string command = "openssl s_client -connect 127.0.0.1:" + port + " " + c.version +
                          " -CAfile '" + ca.path("ca.pem") +
                          "' -verify_return_error </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()) == 0, c.accepted) << c.version;
  }
}

TEST(ServerTlsTest, HandshakesStalledHalfwayHoldNobodyUpAndAgeOut) {
  TestCa ca;
  REQUIRE_CA(ca);
  ASSERT_TRUE(transport_test::ensureDescriptorLimit(512));
  XmlRpcServer server;
  Increment inc(&server);
  ASSERT_TRUE(server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  const double kIdle = 5.0;
  server.setIdleTimeout(kIdle);
  ASSERT_TRUE(server.bindAndListen(std::string("127.0.0.1"), 0, 256));
  const int port = server.getPort();
  ServerThread thread(server);

  // Half of them say nothing; the others announce a 512-byte ClientHello and send 40 bytes.
  const std::string halfHello =
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(29, 'r');
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 100; ++i) {
    stalled.emplace_back(new RawConnection(port));
    ASSERT_TRUE(stalled.back()->ok());
    if (i % 2 == 1) {
      ASSERT_TRUE(stalled.back()->send(halfHello));
    }
  }

  // A whole call meanwhile, on a connection of its own, is answered before they age out.
  XmlRpcClient client("127.0.0.1", port, nullptr, true);
  client.setTlsCaFile(ca.path("ca.pem"));
  int answer = 0;
  ASSERT_TRUE(callInc(client, 6, &answer, kIdle - 1.0)) << "the call waited for the stalled ones";
  EXPECT_EQ(answer, 7);

  for (auto& c : stalled) EXPECT_TRUE(c->closedByPeer());
}

TEST(ServerTlsTest, AHandshakeThatTricklesInCountsTowardTheHeaderDeadline) {
  TestCa ca;
  REQUIRE_CA(ca);
  XmlRpcServer server;
  Increment inc(&server);
  ASSERT_TRUE(server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  server.setHeaderTimeout(0.5);  // far shorter than the idle limit
  ASSERT_TRUE(server.bindAndListen(std::string("127.0.0.1"), 0));
  const int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  // A ClientHello announced long, then a byte every 100 ms: never idle, never done.
  RawConnection slow(port, 5.0);
  ASSERT_TRUE(slow.send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)));
  int sent = 0;
  while (sent < 50 && slow.quietFor(0.1) && slow.send("r")) ++sent;
  EXPECT_LT(sent, 30);
  EXPECT_TRUE(slow.closedByPeer());
  EXPECT_TRUE(errors.has("XmlRpcServer: closing the connection from 127.0.0.1: its request header"))
      << errors.all();

  XmlRpcClient client("127.0.0.1", port, nullptr, true);
  client.setTlsCaFile(ca.path("ca.pem"));
  int answer = 0;
  ASSERT_TRUE(callInc(client, 1, &answer));
  EXPECT_EQ(answer, 2);
}

TEST(ServerTlsTest, ACertificateReadAgainServesNewConnectionsOnly) {
  TestCa ca;
  REQUIRE_CA(ca);
  const std::string chain = ca.path("live.pem"), key = ca.path("live.key");
  copyFile(ca.path("server.pem"), chain);
  copyFile(ca.path("server.key"), key);
  XmlRpcServer server;
  Increment inc(&server);
  Reload reload(&server);
  ASSERT_TRUE(server.setTlsCertificate(chain, key));
  ASSERT_TRUE(server.bindAndListen(0));
  const int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  XmlRpcClient kept("127.0.0.1", port, nullptr, true);
  kept.setTlsCaFile(ca.path("ca.pem"));
  XmlRpcValue result;
  // Broken files: the certificate loaded before stays.
  std::ofstream(chain) << "not a certificate\n";
  ASSERT_TRUE(kept.execute("reload", XmlRpcValue(), result, 20.0));
  EXPECT_NE(std::string(result).find("the certificate loaded before stays"), std::string::npos)
      << std::string(result);
  {
    XmlRpcClient fresh("127.0.0.1", port, nullptr, true);
    fresh.setTlsCaFile(ca.path("ca.pem"));
    int answer = 0;
    EXPECT_TRUE(callInc(fresh, 1, &answer));
  }

  // One that names localhost only: new connections to 127.0.0.1 refuse it, the open one goes on.
  copyFile(ca.path("name-only.pem"), chain);
  copyFile(ca.path("name-only.key"), key);
  ASSERT_TRUE(kept.execute("reload", XmlRpcValue(), result, 20.0));
  EXPECT_EQ(result, XmlRpcValue("reloaded"));
  int answer = 0;
  EXPECT_TRUE(callInc(kept, 2, &answer));
  EXPECT_EQ(answer, 3);
  XmlRpcClient byAddress("127.0.0.1", port, nullptr, true);
  byAddress.setTlsCaFile(ca.path("ca.pem"));
  EXPECT_FALSE(callInc(byAddress, 1, &answer));
  XmlRpcClient byName("localhost", port, nullptr, true);
  byName.setTlsCaFile(ca.path("ca.pem"));
  EXPECT_TRUE(callInc(byName, 1, &answer));
}

TEST(ServerTlsTest, FilesThatCannotServeAreRefusedWithTheReason) {
  TestCa ca;
  REQUIRE_CA(ca);
  XmlRpcServer server;
  ErrorCapture errors;
  struct {
    std::string chain, key, reason;
  } cases[] = {
      {ca.path("missing.pem"), ca.path("server.key"), "cannot load the certificate chain"},
      {ca.path("server.pem"), ca.path("missing.key"), "cannot load the private key"},
      {ca.path("server.pem"), ca.path("ip-only.key"), "cannot load the private key"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(server.setTlsCertificate(c.chain, c.key, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  EXPECT_FALSE(server.servesTls());
  std::string why;
  EXPECT_FALSE(server.reloadTlsCertificate(&why));
  EXPECT_TRUE(errors.has("XmlRpcServer::setTlsCertificate: cannot load the certificate chain"))
      << errors.all();
}

}  // namespace
