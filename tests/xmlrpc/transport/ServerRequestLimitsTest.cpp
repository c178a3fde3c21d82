// The server under peers that hold on to it: uploads that stall are bounded in memory over all
// connections, large requests leave nothing behind on kept-alive connections, a header or body
// that trickles in meets its deadline, and one address cannot take every connection.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::bodyOf;
using transport_test::callXml;
using transport_test::Echo;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::Increment;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

const std::size_t kMiB = 1024 * 1024;

// The length of its string parameter: a large request with a small answer.
class Length : public XmlRpcServerMethod {
public:
  explicit Length(XmlRpcServer* s) : XmlRpcServerMethod("length", s) {}
  void execute(XmlRpcValue& p, XmlRpcValue& r) override {
    r = int(static_cast<std::string&>(p[0]).size());
  }
};

std::string incBody(int n) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value><i4>" +
         std::to_string(n + 1) + "</i4></value>\r\n</param></params></methodResponse>\r\n";
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Another client calling every 100 ms on a fresh connection from its own address while it
// lives; the longest any of its calls took, and whether every one was answered.
class Bystander {
public:
  Bystander(int port, const char* address)
      : _thread([this, port, address] {
          for (int i = 0; !_stop; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            RawConnection c(port, 10.0, 0, address);
            bool answered =
                c.send(httpPost(callXml("inc", {i}))) && bodyOf(c.readResponse()) == incBody(i);
            double took = secondsSince(t0);
            if (!answered) _failures.fetch_add(1);
            if (took > _worst.load()) _worst.store(took);
            _calls.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  ~Bystander() { stop(); }
  void stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }
  double worst() const { return _worst.load(); }
  int calls() const { return _calls.load(); }
  int failures() const { return _failures.load(); }

private:
  std::atomic<bool> _stop{false};
  std::atomic<double> _worst{0.0};
  std::atomic<int> _calls{0};
  std::atomic<int> _failures{0};
  std::thread _thread;
};

TEST(ServerRequestLimitsTest, StalledUploadsStayWithinTheMemoryLimitAndOthersAreServed) {
  XmlRpcServer server;
  Increment inc(&server);
  const std::size_t kLimit = 8 * kMiB;
  const int kUploads = 6;
  server.setMaxRequestMemory(kLimit);
  server.setIdleTimeout(1.5);
  server.setBodyMinRate(0.0);  // only the memory limit is at work here
  // The uploads connect before the server runs: the backlog holds them and the other client.
  ASSERT_TRUE(server.bindAndListen(0, 16));
  const int port = server.getPort();
  ErrorCapture errors;

  // Each announces 16 MiB and sends half of it, then stalls: 48 MiB without a limit.
  const std::string header = "POST /RPC2 HTTP/1.1\r\nContent-Type: text/xml\r\nContent-length: " +
                             std::to_string(16 * kMiB) + "\r\n\r\n";
  const std::string half(8 * kMiB, 'x');
  const char* addresses[kUploads] = {"127.0.0.2", "127.0.0.3", "127.0.0.4",
                                     "127.0.0.5", "127.0.0.6", "127.0.0.7"};
  std::vector<std::unique_ptr<RawConnection>> uploads;
  for (const char* a : addresses) uploads.emplace_back(new RawConnection(port, 10.0, 0, a));
  std::vector<std::thread> senders;
  {
    ServerThread thread(server);
    Bystander other(port, "127.0.0.9");
    // Writes block once the server stops reading; they end when it closes the connection.
    for (auto& u : uploads)
      senders.emplace_back([&u, &header, &half] {
        if (u->send(header)) (void)u->send(half);
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    other.stop();
    EXPECT_GE(other.calls(), 3);
    EXPECT_EQ(other.failures(), 0);
    EXPECT_LT(other.worst(), 2.0);
  }
  // Each may hold a small request and one read beyond it; the rest waits in the kernel.
  EXPECT_LE(server.getRequestMemory(), kLimit + kUploads * kMiB);
  EXPECT_GE(server.getRequestMemory(), kLimit / 2);

  // Past the idle limit, those left waiting for room are told so and closed; all are closed.
  int refused = 0;
  {
    ServerThread thread(server);
    for (auto& u : uploads) {
      std::string rest = u->readAll();
      if (rest.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0) ++refused;
    }
    for (auto& s : senders) s.join();
  }
  EXPECT_GE(refused, 1);
  EXPECT_EQ(server.getConnectionCount(), 0);
  EXPECT_EQ(server.getRequestMemory(), 0u);
  EXPECT_TRUE(errors.has("XmlRpcServer: closing the connection from 127.0.0.")) << errors.all();
}

TEST(ServerRequestLimitsTest, LargeRequestsLeaveAlmostNothingOnKeptAliveConnections) {
  XmlRpcServer server;
  Increment inc(&server);
  Length length(&server);
  Echo echo(&server);
  ASSERT_TRUE(server.bindAndListen(0));
  const int port = server.getPort();
  const std::string large(6 * kMiB, 'q');

  // Each sends a large request and a small one, and stays.
  std::vector<std::unique_ptr<RawConnection>> kept;
  {
    ServerThread thread(server);
    for (int i = 0; i < 4; ++i) {
      kept.emplace_back(new RawConnection(port));
      ASSERT_TRUE(kept.back()->send(httpPost(callXml("length", {large}))));
      EXPECT_NE(bodyOf(kept.back()->readResponse()).find(std::to_string(large.size())),
                std::string::npos);
      ASSERT_TRUE(kept.back()->send(httpPost(callXml("inc", {i}))));
      EXPECT_EQ(bodyOf(kept.back()->readResponse()), incBody(i));
    }
  }
  EXPECT_EQ(server.getConnectionCount(), 4);
  EXPECT_LE(server.getRequestMemory(), 4 * 2 * XmlRpcServer::SmallBuffer);

  // A large echo and a call after it, never read: the answer waits, its request does not.
  RawConnection silent(port, 10.0, 4096);
  {
    ServerThread thread(server);
    ASSERT_TRUE(silent.send(httpPost(callXml("echo", {large})) + httpPost(callXml("inc", {1}))));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_GT(server.getPendingOutput(), large.size() / 2);
  EXPECT_LE(server.getRequestMemory(), 5 * 2 * XmlRpcServer::SmallBuffer);
}

// Sends piece every interval until the server closes the connection or the time is up; the
// seconds it stayed open.
double trickle(RawConnection& c, const std::string& piece, double interval, double limit) {
  auto t0 = std::chrono::steady_clock::now();
  while (secondsSince(t0) < limit) {
    struct pollfd p = {c.fd(), POLLIN, 0};
    if (::poll(&p, 1, int(interval * 1000)) > 0) {
      char b;
      if (::recv(c.fd(), &b, 1, MSG_DONTWAIT) <= 0) break;
    }
    if (!c.send(piece)) break;
  }
  return secondsSince(t0);
}

TEST(ServerRequestLimitsTest, HeadersAndBodiesThatTrickleInMeetTheirDeadlines) {
  XmlRpcServer server;
  Increment inc(&server);
  server.setHeaderTimeout(0.6);
  server.setBodyMinRate(100.0, 0.5);
  ASSERT_TRUE(server.bindAndListen(0));
  const int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  const std::string body(4000, ' ');
  const std::string bodyHeader =
      "POST /RPC2 HTTP/1.1\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n";
  struct {
    const char* name;
    std::string start;  // sent at once
    std::string piece;  // then every 100 ms, each byte keeping the connection from being idle
    const char* logged;
  } cases[] = {
      {"a header, a byte at a time", "POST /RPC2 HTTP/1.1\r\n", "X", "its request header"},
      {"a body at 50 bytes a second", bodyHeader, std::string(5, ' '), "its request body"},
      {"nothing after connecting", "", "", "its request header"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection slow(port);
    ASSERT_TRUE(c.start.empty() || slow.send(c.start));
    double open = c.piece.empty() ? (slow.closedByPeer(), 0.0) : trickle(slow, c.piece, 0.1, 5.0);
    EXPECT_LT(open, 4.0);
    EXPECT_TRUE(
        errors.has(std::string("XmlRpcServer: closing the connection from 127.0.0.1: ") + c.logged))
        << errors.all();
  }

  // A body that keeps up the pace is read whole, though it takes longer than the grace time.
  RawConnection steady(port);
  const std::string request = httpPost(callXml("inc", {5}));
  const std::size_t bodyAt = request.find("\r\n\r\n") + 4;
  ASSERT_TRUE(steady.send(request.substr(0, bodyAt)));
  auto t0 = std::chrono::steady_clock::now();
  for (std::size_t pos = bodyAt; pos < request.size(); pos += 20) {
    ASSERT_TRUE(steady.send(request.substr(pos, 20)));  // 250 bytes a second
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  EXPECT_GT(secondsSince(t0), 0.5);
  EXPECT_EQ(bodyOf(steady.readResponse()), incBody(5));
}

// Body bytes that come in one go with the header count towards the pace as much as those that
// follow, also beyond what the read of a header takes at once: a peer that then stalls is closed
// only once they are used up, and the log tells how many it sent.
TEST(ServerRequestLimitsTest, BodyBytesSentWithTheHeaderCountTowardsThePace) {
  XmlRpcServer server;
  Increment inc(&server);
  const double rate = 40000.0;
  server.setBodyMinRate(rate, 0.2);
  ASSERT_TRUE(server.bindAndListen(0));
  const int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  for (std::size_t sent : {std::size_t(30000), std::size_t(70000)}) {
    SCOPED_TRACE(sent);
    RawConnection stalled(port);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(stalled.send("POST /RPC2 HTTP/1.1\r\nContent-length: 100000\r\n\r\n" +
                             std::string(sent, ' ')));
    EXPECT_TRUE(stalled.closedByPeer());
    // The server cannot have closed before the bytes sent were used up.
    EXPECT_GE(secondsSince(t0), double(sent) / rate);
    EXPECT_NE(errors.all().find("bytes a second (" + std::to_string(sent) + " bytes in "),
              std::string::npos)
        << errors.all();
  }
}

// How many of the connections the server has closed (after a moment), reading nothing.
int closedAmong(const std::vector<std::unique_ptr<RawConnection>>& connections) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<struct pollfd> p;
  for (auto& c : connections) p.push_back({c->fd(), POLLIN, 0});
  if (::poll(p.data(), p.size(), 0) < 0) return -1;
  int closed = 0;
  for (auto& q : p) {
    if ((q.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char b;
    ssize_t n = ::recv(q.fd, &b, 1, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) ++closed;
  }
  return closed;
}

TEST(ServerRequestLimitsTest, OneAddressCannotTakeEveryConnection) {
  XmlRpcServer server;
  Increment inc(&server);
  server.setMaxConnections(32);  // a quarter of it for each address: 8
  ASSERT_TRUE(server.bindAndListen(0, 128));
  const int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  // One address opens far more than its share, each connection stuck in its header.
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int i = 0; i < 60; ++i) {
    flood.emplace_back(new RawConnection(port, 5.0, 0, "127.0.0.2"));
    ASSERT_TRUE(flood.back()->send("POST / HTTP/1.1\r\n"));
  }
  RawConnection other(port, 5.0, 0, "127.0.0.3");
  ASSERT_TRUE(other.send(httpPost(callXml("inc", {1}))));
  EXPECT_EQ(bodyOf(other.readResponse()), incBody(1));
  EXPECT_EQ(closedAmong(flood), 60 - XmlRpcServer::MinConnectionsPerPeer);

  // Many addresses fill every place with stuck headers: once they have waited long enough, the
  // one waiting longest makes room for a newcomer.
  std::vector<std::unique_ptr<RawConnection>> crowd;
  const std::string addresses[] = {"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13"};
  const int places = 32 - XmlRpcServer::MinConnectionsPerPeer - 1;  // beside the flood and other
  for (int i = 0; i < places; ++i) {
    crowd.emplace_back(new RawConnection(port, 5.0, 0, addresses[i % 4].c_str()));
    ASSERT_TRUE(crowd.back()->send("POST / HTTP/1.1\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(XmlRpcServer::EvictableAfter + 0.2));
  RawConnection newcomer(port, 5.0, 0, "127.0.0.20");
  ASSERT_TRUE(newcomer.send(httpPost(callXml("inc", {2}))));
  EXPECT_EQ(bodyOf(newcomer.readResponse()), incBody(2));
  // The first of the flood had waited longest; the others stay.
  flood.resize(XmlRpcServer::MinConnectionsPerPeer);
  std::vector<std::unique_ptr<RawConnection>> first;
  first.push_back(std::move(flood.front()));
  flood.erase(flood.begin());
  EXPECT_EQ(closedAmong(first), 1);
  EXPECT_EQ(closedAmong(flood), 0);
  EXPECT_EQ(closedAmong(crowd), 0);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

}  // namespace
