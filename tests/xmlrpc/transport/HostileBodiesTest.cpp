// No request stalls the server: each hostile body (megabytes of an unfinished or malformed
// shape) gets its answer, a result or a fault, while another client's call made meanwhile is
// answered within seconds, not after a parse that grows with the square of the body.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

TEST(HostileBodiesTest, EachIsAnsweredWhileAnotherCallIsAnsweredPromptly) {
  const std::size_t kSize = 1600 * 1024;
  const std::string call = "<?xml version=\"1.0\"?><methodCall><methodName>echo</methodName>";
  struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"unfinished params", call + "<params>" + repeat("<param><value><i4>1", kSize)},
      {"unfinished values", call + "<params><param>" + repeat("<value>", kSize)},
      {"deep arrays", call + "<params><param><value>" + repeat("<array><data><value>", kSize)},
      {"unfinished structs",
       call + "<params><param>" + repeat("<value><struct><member><name>a", kSize)},
      {"unfinished string", call + "<params><param><value><string>" + repeat("<&amp;", kSize)},
      {"unfinished CDATA", call + "<params><param><value><string><![CDATA[" + repeat("]]", kSize)},
      {"many closed params", call + "<params>" + repeat("<param><value>x</value></param>", kSize) +
                                 "</params></methodCall>"},
      {"endless method name", "<methodCall><methodName>" + repeat("e", kSize)},
      {"only open brackets", repeat("<", kSize)},
  };

  XmlRpcServer server;
  Echo echo(&server);
  Increment inc(&server);
  ASSERT_TRUE(server.bindAndListen(0));
  int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection hostile(port, 60.0);
    ASSERT_TRUE(hostile.send(httpPost(c.body)));
    // Asked once the hostile body is on its way: a parse quadratic in the size takes minutes.
    RawConnection other(port, 10.0);
    ASSERT_TRUE(other.send(httpPost(callXml("inc", {n}))));
    std::string answer = other.readResponse();
    EXPECT_NE(bodyOf(answer).find("<i4>" + std::to_string(n + 1) + "</i4>"), std::string::npos)
        << answer.substr(0, 200);

    std::string response = hostile.readResponse();
    EXPECT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << response.substr(0, 200);
    std::string body = bodyOf(response);
    EXPECT_TRUE(body.find("<fault>") != std::string::npos ||
                body.find("<params>") != std::string::npos)
        << body.substr(0, 200);
    ++n;
  }
}

}  // namespace
