// Logins on the server: HTTP Basic credentials decided by the program's callback, 401 with or
// without the browser's challenge, the caller's context as methods see it, and the delay that
// slows one address guessing passwords while everyone else is served at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::bodyOf;
using transport_test::callXml;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

// "whoami": how many calls ran so far, and the caller's context.
class WhoAmI : public XmlRpcServerMethod {
public:
  explicit WhoAmI(XmlRpcServer* s) : XmlRpcServerMethod("whoami", s) {}
  void execute(XmlRpcValue&, XmlRpcValue& r) override {
    const XmlRpcCallContext& call = _server->callContext();
    r[0] = ++runs;
    r[1] = call.user;
    r[2] = call.role;
    r[3] = call.peerAddress;
    r[4] = call.tls;
  }
  std::atomic<int> runs{0};
};

// "alice" with "open sesame" is a clerk, "bob" with "" a station; nobody else.
class LoginServer {
public:
  LoginServer() : _who(&_server) {
    _server.setAuthenticator(
        [](const std::string& user, const std::string& password, XmlRpcCallContext& call) {
          if (call.peerAddress.empty() || call.tls) return false;  // filled before the check
          if (user == "alice" && XmlRpcUtil::constantTimeEquals(password, "open sesame")) {
            call.role = "clerk";
            return true;
          }
          if (user == "bob" && password.empty()) {
            call.role = "station";
            return true;
          }
          call.role = "must not stay";
          return false;
        },
        "Till \"7\"");
    _server.bindAndListen(0);
  }
  int port() { return _server.getPort(); }
  int runs() { return _who.runs.load(); }
  XmlRpcServer& server() { return _server; }

private:
  XmlRpcServer _server;
  WhoAmI _who;
};

std::string whoami(const std::string& extraHeaders) {
  return httpPost(callXml("whoami", {}), extraHeaders);
}

std::string expectedWho(int runs, const std::string& user, const std::string& role) {
  XmlRpcValue v;
  v[0] = runs;
  v[1] = user;
  v[2] = role;
  v[3] = "127.0.0.1";
  v[4] = false;
  return v.toXml();
}

const char kChallenge[] = "WWW-Authenticate: Basic realm=\"Till 7\"\r\n";

TEST(ServerLoginTest, OnlyAcceptedCredentialsRunAMethodAndA401LeavesTheConnectionUsable) {
  LoginServer login;
  ErrorCapture errors;
  ServerThread thread(login.server());
  struct {
    const char* name;
    std::string headers;
  } refused[] = {
      {"no credentials", ""},
      {"wrong password", "Authorization: Basic YWxpY2U6b3BlbiBzZXNhbU==\r\n"},
      {"unknown user", "Authorization: Basic ZXZlOm9wZW4gc2VzYW1l\r\n"},
      {"no colon", "Authorization: Basic YWxpY2U=\r\n"},
      {"broken base64", "Authorization: Basic YWxp!2U6b3BlbiBzZXNhbWU=\r\n"},
      {"unpadded base64", "Authorization: Basic YWxpY2U6b3BlbiBzZXNhbWU\r\n"},
      {"other scheme", "Authorization: Bearer YWxpY2U6b3BlbiBzZXNhbWU=\r\n"},
      {"empty", "Authorization: \r\n"},
  };
  RawConnection c(login.port());
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(c.send(whoami(r.headers)));
    std::string answer = c.readResponse();
    EXPECT_EQ(answer.compare(0, 27, "HTTP/1.1 401 Unauthorized\r\n"), 0) << answer;
    EXPECT_NE(answer.find(kChallenge), std::string::npos) << answer;
    EXPECT_EQ(answer.find("<methodResponse>"), std::string::npos);
  }
  EXPECT_EQ(login.runs(), 0);

  // On the same connection: "alice:open sesame", then "bob:" with the scheme in other letters.
  ASSERT_TRUE(c.send(whoami("Authorization: Basic YWxpY2U6b3BlbiBzZXNhbWU=\r\n")));
  std::string answer = c.readResponse();
  EXPECT_EQ(answer.compare(0, 17, "HTTP/1.1 200 OK\r\n"), 0) << answer;
  EXPECT_NE(bodyOf(answer).find(expectedWho(1, "alice", "clerk")), std::string::npos) << answer;
  ASSERT_TRUE(c.send(whoami("authorization: bASIC   Ym9iOg==\r\n")));
  EXPECT_NE(bodyOf(c.readResponse()).find(expectedWho(2, "bob", "station")), std::string::npos);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(ServerLoginTest, APagesOwnRequestsGetNoChallengeTheBrowserWouldAnswerItself) {
  LoginServer login;
  ServerThread thread(login.server());
  RawConnection c(login.port());
  ASSERT_TRUE(c.send(whoami("X-Requested-With: XMLHttpRequest\r\n")));
  std::string answer = c.readResponse();
  EXPECT_EQ(answer.compare(0, 27, "HTTP/1.1 401 Unauthorized\r\n"), 0) << answer;
  EXPECT_EQ(answer.find("WWW-Authenticate"), std::string::npos) << answer;
  EXPECT_NE(answer.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << answer;
}

TEST(ServerLoginTest, MulticallEntriesRunInTheCallersContext) {
  LoginServer login;
  ServerThread thread(login.server());
  XmlRpcClient client("127.0.0.1", login.port(), "alice", "open sesame", "/RPC2", false);
  XmlRpcValue calls, result;
  for (int i = 0; i < 2; ++i) {
    calls[0][i]["methodName"] = "whoami";
    calls[0][i]["params"].setSize(0);
  }
  ASSERT_TRUE(client.execute("system.multicall", calls, result, 20.0));
  ASSERT_FALSE(client.isFault());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(result[i][0][1], XmlRpcValue("alice"));
    EXPECT_EQ(result[i][0][2], XmlRpcValue("clerk"));
    EXPECT_EQ(result[i][0][3], XmlRpcValue("127.0.0.1"));
  }
}

TEST(ServerLoginTest, AnAddressThatKeepsFailingWaitsAndNobodyElseDoes) {
  LoginServer login;
  ServerThread thread(login.server());
  const std::string wrong = whoami("Authorization: Basic YWxpY2U6Z3Vlc3M=\r\n");
  const std::string right = whoami("Authorization: Basic YWxpY2U6b3BlbiBzZXNhbWU=\r\n");
  RawConnection guesser(login.port());
  for (int i = 0; i < XmlRpcServer::LoginFailuresBeforeDelay; ++i) {
    ASSERT_TRUE(guesser.send(wrong));
    ASSERT_NE(guesser.readResponse().find("401"), std::string::npos);
  }

  // The next refusal to that address is held back; meanwhile the loop serves a right login from
  // the same address and a wrong one from another address, which is not held.
  ASSERT_TRUE(guesser.send(wrong));
  RawConnection sameAddress(login.port());
  ASSERT_TRUE(sameAddress.send(right));
  EXPECT_NE(sameAddress.readResponse().find("200 OK"), std::string::npos);
  RawConnection elsewhere(login.port(), 20.0, 0, "127.0.0.2");
  ASSERT_TRUE(elsewhere.ok());
  ASSERT_TRUE(elsewhere.send(wrong));
  EXPECT_NE(elsewhere.readResponse().find("401"), std::string::npos);
  EXPECT_TRUE(guesser.quietFor(0.0)) << "the refusal was not held";
  EXPECT_NE(guesser.readResponse().find("401"), std::string::npos);
  EXPECT_EQ(login.runs(), 1);
}

}  // namespace
