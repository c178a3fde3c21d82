// The XML-RPC transport on Windows Sockets over loopback: a call served by a server on another
// thread, many calls and connections, the non-blocking reads and writes with Winsock's transient
// errors, a refused connection reported in time, and TLS refused (never sent in clear text) by a
// build without TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "platform/win32/WindowsApi.h"
// After windows.h, which WIN32_LEAN_AND_MEAN leaves without the sockets.
#include <winsock2.h>

using namespace XmlRpc;

namespace {

class Errors : public XmlRpcErrorHandler {
public:
  Errors() : previous_(getErrorHandler()) { setErrorHandler(this); }
  ~Errors() override { setErrorHandler(previous_); }
  void error(const char* msg) override {
    std::lock_guard<std::mutex> hold(mutex_);
    text_ += msg;
    text_ += '\n';
  }
  std::string Text() {
    std::lock_guard<std::mutex> hold(mutex_);
    return text_;
  }

private:
  XmlRpcErrorHandler* previous_;
  std::mutex mutex_;
  std::string text_;
};

class Add : public XmlRpcServerMethod {
public:
  explicit Add(XmlRpcServer* server) : XmlRpcServerMethod("sample.add", server) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    result = int(params[0]) + int(params[1]);
  }
};

// A server answering on a free loopback port from a thread of its own.
class ServerThread {
public:
  ServerThread() : add_(&server_) {
    ok_ = server_.bindAndListen(0);
    port_ = server_.getPort();
    if (ok_)
      thread_ = std::thread([this] {
        while (!stop_) server_.work(0.05);
      });
  }
  ~ServerThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    server_.shutdown();
  }
  bool ok() const { return ok_ && port_ > 0; }
  int port() const { return port_; }

private:
  XmlRpcServer server_;
  Add add_;
  bool ok_ = false;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A blocking loopback connection made with plain Winsock, for the far end of raw socket tests.
struct Pair {
  int listener = -1, client = -1, server = -1;
  Pair() {
    listener = XmlRpcSocket::socket();
    if (listener < 0 || !XmlRpcSocket::bind(listener, 0) || !XmlRpcSocket::listen(listener, 1))
      return;
    client = XmlRpcSocket::socket();
    if (client < 0 || !XmlRpcSocket::connect(client, "127.0.0.1", XmlRpcSocket::getPort(listener)))
      return;
    server = XmlRpcSocket::accept(listener);
  }
  ~Pair() {
    for (int fd : {listener, client, server})
      if (fd >= 0) XmlRpcSocket::close(fd);
  }
  bool ok() const { return server >= 0; }
};

TEST(Win32Transport, ACallIsAnsweredOverLoopbackAgainAndAgain) {
  ServerThread server;
  ASSERT_TRUE(server.ok());
  Errors errors;
  for (int connection = 0; connection < 3; ++connection) {
    XmlRpcClient client("127.0.0.1", server.port());
    for (int call = 0; call < 5; ++call) {
      XmlRpcValue params, result;
      params[0] = connection * 100;
      params[1] = call;
      ASSERT_TRUE(client.execute("sample.add", params, result, 20.0)) << errors.Text();
      EXPECT_FALSE(client.isFault());
      EXPECT_EQ(int(result), connection * 100 + call);
    }
    client.close();
  }
  // Unknown methods come back as faults over the same road.
  XmlRpcClient client("127.0.0.1", server.port());
  XmlRpcValue none, fault;
  ASSERT_TRUE(client.execute("sample.nothing", none, fault, 20.0)) << errors.Text();
  EXPECT_TRUE(client.isFault());
}

TEST(Win32Transport, NonBlockingReadsAndWritesTreatWouldBlockAsNotNow) {
  Pair pair;
  ASSERT_TRUE(pair.ok());
  ASSERT_TRUE(XmlRpcSocket::setNonBlocking(pair.client));
  ASSERT_TRUE(XmlRpcSocket::setNonBlocking(pair.server));

  // Nothing to read yet: not an error, nothing read, no end of stream.
  std::string got;
  bool eof = true;
  EXPECT_TRUE(XmlRpcSocket::nbRead(pair.server, got, &eof));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(eof);
  EXPECT_EQ(XmlRpcSocket::getError(), WSAEWOULDBLOCK);
  EXPECT_TRUE(XmlRpcSocket::nonFatalError());

  // A large write goes out as far as the buffers take it; the rest waits for the next call.
  const std::string big(8 * 1024 * 1024, 'x');
  int written = 0;
  EXPECT_TRUE(XmlRpcSocket::nbWrite(pair.client, big, &written));
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(big.size()));

  // What was written arrives; once the writer closes, the reader sees the end of the stream.
  XmlRpcSocket::close(pair.client);
  pair.client = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!eof && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(XmlRpcSocket::nbRead(pair.server, got, &eof));
    if (!eof) Sleep(10);
  }
  EXPECT_TRUE(eof);
  EXPECT_EQ(got.size(), static_cast<std::size_t>(written));

  int none = static_cast<int>(big.size());
  EXPECT_TRUE(XmlRpcSocket::nbWrite(pair.server, big, &none)) << "nothing left to write";
}

TEST(Win32Transport, ARefusedConnectionIsReportedWithinTheCallsTime) {
  // A port that was just free: bound, read back, closed.
  const int probe = XmlRpcSocket::socket();
  ASSERT_TRUE(XmlRpcSocket::bind(probe, 0));
  const int port = XmlRpcSocket::getPort(probe);
  XmlRpcSocket::close(probe);

  Errors errors;
  XmlRpcClient client("127.0.0.1", port);
  XmlRpcValue params, result;
  params[0] = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.execute("sample.add", params, result, 30.0));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(29))
      << "the refusal was noticed";
  EXPECT_NE(errors.Text().find("Error in XmlRpcClient::"), std::string::npos) << errors.Text();
}

TEST(Win32Transport, WithoutTlsATlsCallFailsAndSendsNothingInClear) {
#if TARNWICK_HAS_TLS
  GTEST_SKIP() << "this build has TLS: the library's own tests cover it";
#endif
  const int listener = XmlRpcSocket::socket();
  ASSERT_TRUE(XmlRpcSocket::bind(listener, 0));
  ASSERT_TRUE(XmlRpcSocket::listen(listener, 1));

  Errors errors;
  XmlRpcClient client("127.0.0.1", XmlRpcSocket::getPort(listener), "/RPC2",
                      true);  // the constructor works
  XmlRpcValue params, result;
  params[0] = "secret";
  EXPECT_FALSE(client.execute("sample.add", params, result, 10.0));
  EXPECT_NE(errors.Text().find("Could not set up TLS"), std::string::npos) << errors.Text();
  EXPECT_NE(errors.Text().find("TLS is not available"), std::string::npos) << errors.Text();

  // The connection that was opened carried not a byte of the request.
  const int accepted = XmlRpcSocket::accept(listener);
  ASSERT_GE(accepted, 0);
  std::string got;
  bool eof = false;
  for (int i = 0; i < 1000 && !eof; ++i) {
    ASSERT_TRUE(XmlRpcSocket::nbRead(accepted, got, &eof));
    if (!eof) Sleep(10);
  }
  EXPECT_TRUE(eof);
  EXPECT_TRUE(got.empty()) << got;
  XmlRpcSocket::close(accepted);
  XmlRpcSocket::close(listener);
}

}  // namespace
