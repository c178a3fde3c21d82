// The server's limits: idle connections are closed (between requests and within one, per read),
// answers waiting for slow readers are bounded while others are still served, the number of open
// connections is capped, and running out of descriptors neither spins nor floods the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::bodyOf;
using transport_test::callXml;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::Increment;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

// A string of p[0] bytes: an answer large enough to stay waiting for a peer that does not read.
class Blob : public XmlRpcServerMethod {
public:
  explicit Blob(XmlRpcServer* s) : XmlRpcServerMethod("blob", s) {}
  void execute(XmlRpcValue& p, XmlRpcValue& r) override {
    r = std::string(std::size_t(int(p[0])), 'b');
  }
};

std::string incBody(int n) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value><i4>" +
         std::to_string(n + 1) + "</i4></value>\r\n</param></params></methodResponse>\r\n";
}

// Bytes of an answer that a peer which does not read can never let the kernel take whole: twice
// the most a connection's send buffer grows to (plus the peer's small receive buffer).
int answerTheKernelCannotHold() {
  long long sendBufferMax = 4 * 1024 * 1024;
  std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
  long long least = 0, initial = 0, most = 0;
  if (wmem >> least >> initial >> most && most > 0) sendBufferMax = most;
  return int(std::min<long long>(2 * sendBufferMax + 64 * 1024, 512LL * 1024 * 1024));
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(ServerLimitsTest, IdleConnectionsAreClosedWhileOnesThatKeepSendingStay) {
  XmlRpcServer server;
  Increment inc(&server);
  const double kIdle = 0.4;
  server.setIdleTimeout(kIdle);
  ASSERT_TRUE(server.bindAndListen(0));
  int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  const std::string request = httpPost(callXml("inc", {7}));
  RawConnection silent(port), halfHeader(port), halfBody(port), answered(port), trickle(port);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(halfHeader.send(request.substr(0, 20)));
  ASSERT_TRUE(halfBody.send(request.substr(0, request.size() - 5)));
  ASSERT_TRUE(answered.send(request));
  EXPECT_EQ(bodyOf(answered.readResponse()), incBody(7));

  // Pieces far apart in all, each within the limit of the one before: the request is answered.
  const std::size_t kPieces = 8;
  std::size_t step = request.size() / kPieces + 1;
  for (std::size_t pos = 0; pos < request.size(); pos += step) {
    ASSERT_TRUE(trickle.send(request.substr(pos, step)));
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdle / 3));
  }
  EXPECT_GT(secondsSince(t0), 2 * kIdle);
  EXPECT_EQ(bodyOf(trickle.readResponse()), incBody(7));

  struct {
    const char* name;
    RawConnection& connection;
  } idle[] = {{"nothing sent", silent},
              {"inside the header", halfHeader},
              {"inside the body", halfBody},
              {"after an answer", answered}};
  for (auto& c : idle) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.connection.closedByPeer());
  }
  EXPECT_GE(secondsSince(t0), kIdle);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(ServerLimitsTest, AnswersWaitingForPeersThatDoNotReadAreBoundedAndOthersAreServed) {
  XmlRpcServer server;
  Increment inc(&server);
  Blob blob(&server);
  // Room for one answer and its wrapping: once the kernel has taken what it can of the first,
  // whatever is left of it waits, and the second does not fit beside it.
  const int kBlob = answerTheKernelCannotHold();
  server.setMaxPendingOutput(std::size_t(kBlob) + 4096);
  ASSERT_TRUE(server.bindAndListen(0));
  int port = server.getPort();
  ErrorCapture errors;
  {
    ServerThread thread(server);

    // Neither reads for now; each hears the start of its answer once the server has made it.
    RawConnection first(port, 20.0, 4096), second(port, 20.0, 4096);
    ASSERT_TRUE(first.send(httpPost(callXml("blob", {kBlob}))));
    ASSERT_TRUE(second.send(httpPost(callXml("blob", {kBlob}))));
    ASSERT_TRUE(first.readableWithin(60.0));
    ASSERT_TRUE(second.readableWithin(60.0));

    // With both answers waiting, others are still answered.
    for (int i = 0; i < 3; ++i) {
      RawConnection other(port);
      ASSERT_TRUE(other.send(httpPost(callXml("inc", {i}))));
      EXPECT_EQ(bodyOf(other.readResponse()), incBody(i));
    }

    // One of the two gets the whole string once it reads; the other was told to try later.
    std::string a = bodyOf(first.readResponse()), b = bodyOf(second.readResponse());
    const std::string& big = a.size() > b.size() ? a : b;
    const std::string& busy = a.size() > b.size() ? b : a;
    EXPECT_GT(big.size(), std::size_t(kBlob));
    EXPECT_EQ(big.find("<fault>"), std::string::npos);
    EXPECT_NE(busy.find("<fault>"), std::string::npos) << busy.substr(0, 300);
    EXPECT_NE(busy.find("try again later"), std::string::npos) << busy.substr(0, 300);
  }
  EXPECT_EQ(server.getPendingOutput(), 0u);
  EXPECT_TRUE(errors.has("XmlRpcServer: an answer of")) << errors.all();
}

TEST(ServerLimitsTest, OnePassAcceptsEveryoneWaiting) {
  XmlRpcServer server;
  ASSERT_TRUE(server.bindAndListen(0, 64));
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 20; ++i) {
    waiting.emplace_back(new RawConnection(server.getPort()));
    ASSERT_TRUE(waiting.back()->ok());
  }
  server.work(0.0);  // a single wait and pass
  EXPECT_EQ(server.getConnectionCount(), 20);
}

TEST(ServerLimitsTest, NewcomersWaitWhileTheMostConnectionsAreOpen) {
  XmlRpcServer server;
  Increment inc(&server);
  server.setMaxConnections(2);
  ASSERT_TRUE(server.bindAndListen(0, 16));
  int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  std::unique_ptr<RawConnection> a(new RawConnection(port)), b(new RawConnection(port));
  for (int i = 0; i < 2; ++i) {
    RawConnection& c = i == 0 ? *a : *b;
    ASSERT_TRUE(c.send(httpPost(callXml("inc", {i}))));
    EXPECT_EQ(bodyOf(c.readResponse()), incBody(i));
  }
  RawConnection waiting(port);  // the kernel completes it; the server does not take it yet
  ASSERT_TRUE(waiting.send(httpPost(callXml("inc", {9}))));
  EXPECT_TRUE(waiting.quietFor(0.5));
  a.reset();  // one goes: the newcomer is taken and answered
  EXPECT_EQ(bodyOf(waiting.readResponse()), incBody(9));
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

#ifdef EXHAUSTED_SERVER
// The helper program holds all but three descriptors, so the fourth connection finds none.
TEST(ServerLimitsTest, OutOfDescriptorsTheServerPausesQuietlyServesTheOpenOnesAndRecovers) {
  transport_test::ChildProcess child({EXHAUSTED_SERVER});
  ASSERT_TRUE(child.started());
  std::string line = child.readLine(20.0);
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  int port = std::stoi(line.substr(5));

  const int kConnections = 10;
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < kConnections; ++i) {
    connections.emplace_back(new RawConnection(port, 20.0));
    ASSERT_TRUE(connections.back()->ok()) << i;
    ASSERT_TRUE(connections.back()->send(httpPost(callXml("inc", {i})))) << i;
  }
  // Those it could take are answered while it is out of descriptors.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bodyOf(connections[i]->readResponse()), incBody(i)) << i;

  // Over its two seconds without descriptors: hardly any processor time, a report a second.
  line = child.readLine(20.0);
  double cpu = -1;
  int reports = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "exhausted cpu %lf reports %d", &cpu, &reports), 2) << line;
  EXPECT_LT(cpu, 0.5);
  EXPECT_GE(reports, 1);
  EXPECT_LE(reports, 3);

  // Descriptors freed: everyone else is taken and answered.
  for (int i = 3; i < kConnections; ++i)
    EXPECT_EQ(bodyOf(connections[i]->readResponse()), incBody(i)) << i;
  EXPECT_EQ(child.readLine(20.0), "done");
  EXPECT_EQ(child.wait(20.0), 0);
}
#endif

}  // namespace
