// The reachability probe on Windows Sockets: a listening loopback port answers, a closed one and
// anything that is not an address or a port do not.
#include <gtest/gtest.h>

#include "platform/TcpProbe.h"
#include "platform/win32/WindowsApi.h"
// After windows.h, which WIN32_LEAN_AND_MEAN leaves without the sockets.
#include <winsock2.h>

using namespace platform;

namespace {

// A loopback socket bound to a free port, listening or not.
class LoopbackPort {
public:
  explicit LoopbackPort(bool listening) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    if (listening && listen(socket_, 4) != 0) port_ = 0;
  }
  ~LoopbackPort() {
    closesocket(socket_);
    if (started_) WSACleanup();
  }
  int port() const { return port_; }

private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

}  // namespace

TEST(Win32TcpProbe, AListeningPortAnswersAndAClosedOneDoesNot) {
  LoopbackPort listening(true);
  ASSERT_GT(listening.port(), 0);
  EXPECT_TRUE(ProbeTcpConnect("127.0.0.1", listening.port()));
  EXPECT_TRUE(ProbeTcpConnect("127.0.0.1", listening.port()))
      << "each probe starts and cleans up its own sockets";

  LoopbackPort bound(false);  // bound, not listening: connections are refused
  ASSERT_GT(bound.port(), 0);
  EXPECT_FALSE(ProbeTcpConnect("127.0.0.1", bound.port()));
}

TEST(Win32TcpProbe, WhatIsNotAnAddressOrAPortAnswersFalse) {
  LoopbackPort listening(true);
  ASSERT_GT(listening.port(), 0);
  for (const char* text : {"[demo]", "", "localhost", "127.0.0.1.5", "300.1.1.1"})
    EXPECT_FALSE(ProbeTcpConnect(text, listening.port())) << text;
  EXPECT_FALSE(ProbeTcpConnect(nullptr, listening.port()));
  for (int port : {0, -1, 65536}) EXPECT_FALSE(ProbeTcpConnect("127.0.0.1", port)) << port;
}
