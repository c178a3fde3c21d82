// Group commit: with a hook set, the methods of a pass run at once but their answers wait until
// the hook has run at the end of the pass; a hook that fails turns every one of them into a
// fault; pipelined answers keep their order, over plain TCP and TLS alike.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "TestPeers.h"
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::bodyOf;
using transport_test::callXml;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

// "book": its id back, with how many commits had run when it ran.
class Book : public XmlRpcServerMethod {
public:
  Book(XmlRpcServer* s, std::atomic<int>& commits)
      : XmlRpcServerMethod("book", s), _commits(commits) {}
  void execute(XmlRpcValue& p, XmlRpcValue& r) override {
    ++runs;
    r[0] = p[0];
    r[1] = _commits.load();
  }
  std::atomic<int> runs{0};

private:
  std::atomic<int>& _commits;
};

// A server whose hook counts the commits and reports them stored, or not.
struct CommitServer {
  explicit CommitServer(bool stored) : booking(&server, commits) {
    server.setCommitHook([this, stored] {
      ++commits;
      return stored;
    });
    server.bindAndListen(0);
  }
  std::atomic<int> commits{0};
  XmlRpcServer server;
  Book booking;
};

std::string book(int id) { return httpPost(callXml("book", {id})); }

// The id and commit count of a "book" answer.
bool readBooking(const std::string& answer, int* id, int* commitsThen) {
  XmlRpcValue v;
  int offset = 0;
  std::string body = bodyOf(answer);
  std::size_t at = body.find("<value>");
  if (at == std::string::npos) return false;
  offset = int(at);
  if (!v.fromXml(body, &offset) || v.getType() != XmlRpcValue::TypeArray) return false;
  *id = int(v[0]);
  *commitsThen = int(v[1]);
  return true;
}

TEST(ServerCommitTest, AnswersWaitForTheCommitAfterTheirMethodsAndKeepTheirOrder) {
  CommitServer s(true);
  ErrorCapture errors;
  ServerThread thread(s.server);
  RawConnection pipelined(s.server.getPort()), single(s.server.getPort());
  ASSERT_TRUE(pipelined.send(book(1) + book(2) + book(3)));
  ASSERT_TRUE(single.send(book(4)));
  int id = 0, commitsThen = 0, lastCommits = -1;
  for (int expected : {1, 2, 3}) {
    ASSERT_TRUE(readBooking(pipelined.readResponse(), &id, &commitsThen));
    EXPECT_EQ(id, expected);
    // A commit ran after the method and before its answer left.
    EXPECT_GT(s.commits.load(), commitsThen);
    EXPECT_GE(commitsThen, lastCommits);
    lastCommits = commitsThen;
  }
  ASSERT_TRUE(readBooking(single.readResponse(), &id, &commitsThen));
  EXPECT_EQ(id, 4);
  EXPECT_GT(s.commits.load(), commitsThen);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(ServerCommitTest, AFailedCommitTurnsEveryAnswerOfItsPassIntoAFault) {
  CommitServer s(false);
  ServerThread thread(s.server);
  RawConnection pipelined(s.server.getPort()), single(s.server.getPort());
  ASSERT_TRUE(pipelined.send(book(1) + book(2)));
  ASSERT_TRUE(single.send(book(3)));
  const std::string fault =
      "<value><struct><member><name>faultCode</name><value><i4>-32500</i4></value></member>"
      "<member><name>faultString</name><value>the server could not store the result; nothing "
      "was done</value></member></struct></value>";
  for (RawConnection* c : {&pipelined, &pipelined, &single}) {
    std::string answer = c->readResponse();
    EXPECT_EQ(answer.compare(0, 17, "HTTP/1.1 200 OK\r\n"), 0) << answer;
    EXPECT_NE(bodyOf(answer).find(fault), std::string::npos) << answer;
  }
  EXPECT_EQ(s.booking.runs.load(), 3);
}

TEST(ServerCommitTest, TlsCallsWaitForTheCommitToo) {
  transport_test::TestCa ca;
  REQUIRE_CA(ca);
  CommitServer s(true);
  ASSERT_TRUE(s.server.setTlsCertificate(ca.path("server.pem"), ca.path("server.key")));
  ServerThread thread(s.server);
  XmlRpcClient client("127.0.0.1", s.server.getPort(), nullptr, true);
  client.setTlsCaFile(ca.path("ca.pem"));
  for (int i = 1; i <= 3; ++i) {
    XmlRpcValue params, result;
    params[0] = i;
    ASSERT_TRUE(client.execute("book", params, result, 20.0));
    EXPECT_EQ(result[0], XmlRpcValue(i));
    EXPECT_GT(s.commits.load(), int(result[1]));
  }
}

}  // namespace
