// A server holding 2,000 concurrent connections (descriptors far beyond what select can watch)
// keeps answering every one of them and newcomers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::callXml;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::Increment;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

std::string incResponseBody(int n) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value><i4>" +
         std::to_string(n + 1) + "</i4></value>\r\n</param></params></methodResponse>\r\n";
}

TEST(ManyConnectionsTest, TwoThousandOpenConnectionsAreAllAnswered) {
  const int kConnections = 2000;
  // Both ends of every connection live in this process.
  if (!transport_test::ensureDescriptorLimit(2 * kConnections + 300))
    GTEST_SKIP() << "the descriptor limit cannot be raised to " << 2 * kConnections + 300;

  XmlRpcServer server;
  Increment inc(&server);
  ASSERT_TRUE(server.bindAndListen(0, 4096));
  int port = server.getPort();
  ErrorCapture errors;
  ServerThread thread(server);

  // From four addresses, as many peers would: each stays within its share of the connections.
  const char* addresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < kConnections; ++i) {
    connections.emplace_back(new RawConnection(port, 60.0, 0, addresses[i % 4]));
    ASSERT_TRUE(connections.back()->ok()) << "connection " << i;
  }
  for (int i = 0; i < kConnections; ++i)
    ASSERT_TRUE(connections[i]->send(httpPost(callXml("inc", {i})))) << "connection " << i;
  for (int i = 0; i < kConnections; ++i)
    ASSERT_EQ(transport_test::bodyOf(connections[i]->readResponse()), incResponseBody(i))
        << "connection " << i;

  // With all of them still open, a newcomer is answered, and so are the first and the last again.
  RawConnection newcomer(port, 60.0);
  ASSERT_TRUE(newcomer.send(httpPost(callXml("inc", {-1}))));
  EXPECT_EQ(transport_test::bodyOf(newcomer.readResponse()), incResponseBody(-1));
  for (int i : {0, kConnections - 1}) {
    ASSERT_TRUE(connections[i]->send(httpPost(callXml("inc", {i * 10}))));
    EXPECT_EQ(transport_test::bodyOf(connections[i]->readResponse()), incResponseBody(i * 10));
  }
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

}  // namespace
