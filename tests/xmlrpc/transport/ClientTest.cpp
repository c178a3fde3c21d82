// The client against scripted loopback peers: the request it writes, how it reads responses,
// each failure message at its place, the one reconnection, the time limit, nested calls.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"
#include "TestValues.h"

using namespace XmlRpc;
using transport_test::ErrorCapture;
using transport_test::ScriptedPeer;

namespace {

// Builds a response head with a Server header and a length header whose name and status line the
// caller chooses, so cases can vary letter case, the blank after the colon, or the status. The
// length is the body's byte count.
std::string httpResponse(const std::string& body, const char* lengthField = "Content-length: ",
                         const char* status = "HTTP/1.1 200 OK") {
  return std::string(status) + "\r\nServer: peer\r\n" + lengthField + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The value becomes the only param of a methodResponse, with CR LF and a tab between tags as some
// peers write them.
std::string resultBody(const XmlRpcValue& v) {
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t" + v.toXml() +
         "\r\n</param></params></methodResponse>\r\n";
}

// The fault value is a struct of faultCode and faultString, the shape that the client reports as a
// fault through isFault.
std::string faultBody(int code, const std::string& text) {
  XmlRpcValue f;
  f["faultCode"] = code;
  f["faultString"] = text;
  return "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t" + f.toXml() +
         "\r\n</fault></methodResponse>\r\n";
}

// A peer that answers every request on a connection with the same bytes, keeping it open, and
// keeps the requests it read.
struct AnsweringPeer {
  // The handler keeps answering on one connection until readRequest gives an empty string or a
  // send fails, so one connection can serve many calls. Each request is stored under the same
  // mutex that the accessors below take.
  explicit AnsweringPeer(std::string reply)
      : peer([this, reply](int fd, int) {
          for (;;) {
            std::string request = ScriptedPeer::readRequest(fd);
            if (request.empty()) return;
            {
              std::lock_guard<std::mutex> lock(mutex);
              requests.push_back(request);
            }
            if (!ScriptedPeer::sendAll(fd, reply)) return;
          }
        }) {}
  // An index not yet received gives an empty string, so a missing request fails a comparison
  // instead of reading past the vector.
  std::string request(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return i < requests.size() ? requests[i] : std::string();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.size();
  }
  // Because they are declared before peer, mutex and requests are built before the handler can run
  // and, destroyed in reverse order, outlive the peer.
  std::mutex mutex;
  std::vector<std::string> requests;
  ScriptedPeer peer;
};

// The whole request must match: POST to the default /RPC2, the User-Agent with the version text,
// and Host with the port. Then come text/xml and a Content-length spelled with a lowercase l and
// equal to the body's size, followed by the body with each int written as i4.
TEST(ClientTest, TheRequestIsWrittenByteForByte) {
  AnsweringPeer p(httpResponse(resultBody(5)));
  XmlRpcClient client("127.0.0.1", p.peer.port());
  XmlRpcValue params, result;
  params[0] = 2;
  params[1] = 3;
  ASSERT_TRUE(client.execute("sample.add", params, result));
  EXPECT_EQ(result, XmlRpcValue(5));
  EXPECT_FALSE(client.isFault());
  const std::string body =
      "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>sample.add</methodName>\r\n<params>"
      "<param><value><i4>2</i4></value></param><param><value><i4>3</i4></value></param></params>"
      "</methodCall>\r\n";
  EXPECT_EQ(p.request(0), "POST /RPC2 HTTP/1.1\r\nUser-Agent: Tarnwick 0.8\r\nHost: 127.0.0.1:" +
                              std::to_string(p.peer.port()) +
                              "\r\nContent-Type: text/xml\r\nContent-length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
}

// An invalid value writes no params element at all, and an empty array writes an empty one. Any
// other non-array value becomes a single param, escaped and written without a string tag, as
// "a&lt;b" shows.
TEST(ClientTest, ParametersAreWrittenByTheirShape) {
  AnsweringPeer p(httpResponse(resultBody(1)));
  XmlRpcClient client("127.0.0.1", p.peer.port());
  struct {
    const char* what;
    XmlRpcValue params;
    const char* expected;
  } cases[] = {
      {"none", XmlRpcValue(), "<methodName>m</methodName>\r\n</methodCall>"},
      {"empty array", emptyArray(), "</methodName>\r\n<params></params></methodCall>"},
      {"single value", XmlRpcValue("a<b"),
       "<params><param><value>a&lt;b</value></param></params></methodCall>"},
  };
  std::size_t i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("m", c.params, result));
    // The failure message is built only when the check fails, after the increment, so i - 1 names
    // the same request.
    EXPECT_NE(p.request(i++).find(c.expected), std::string::npos) << p.request(i - 1);
  }
  EXPECT_EQ(p.peer.connections(), 1);  // one kept-open connection for every call
}

// Without a login, a null or empty uri falls back to /RPC2. With a login only null does, and an
// empty uri is kept as it is. The accessors read the same with and without ssl.
TEST(ClientTest, TheUriDefaultsToRpc2) {
  struct {
    bool withLogin;
    const char* uri;
    const char* expected;
  } cases[] = {
      {false, nullptr, "/RPC2"}, {false, "", "/RPC2"}, {false, "/x", "/x"},
      {true, nullptr, "/RPC2"},  {true, "", ""},       {true, "/y", "/y"},
  };
  for (const auto& c : cases) {
    for (bool ssl : {false, true}) {
      std::unique_ptr<XmlRpcClient> client(c.withLogin
                                               ? new XmlRpcClient("h", 1, "l", "p", c.uri, ssl)
                                               : new XmlRpcClient("h", 1, c.uri, ssl));
      EXPECT_EQ(client->uri(), c.expected);
      EXPECT_EQ(client->host(), "h");
      EXPECT_EQ(client->port(), 1);
    }
  }
  // A typed null pointer reaches the three-argument form with a uri, which also falls back to
  // /RPC2.
  XmlRpcClient threeArgs("h", 2, (const char*)nullptr);
  EXPECT_EQ(threeArgs.uri(), "/RPC2");

  // An empty path is written as it is.
  AnsweringPeer p(httpResponse(resultBody(1)));
  XmlRpcClient client("127.0.0.1", p.peer.port(), "l", "p", "");
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
  // An empty path leaves two spaces between POST and the version; 34 is the length of the compared
  // prefix.
  EXPECT_EQ(p.request(0).compare(0, 34, "POST  HTTP/1.1\r\nUser-Agent: Tarnwi"), 0) << p.request(0);
}

// Returns the Authorization header without its CR LF, or an empty string when the request has
// none; the substring runs up to the next CR LF.
std::string authorizationLine(const std::string& request) {
  std::size_t at = request.find("Authorization: ");
  if (at == std::string::npos) return std::string();
  return request.substr(at, request.find("\r\n", at) - at);
}

// The cases are an empty password, a short one and a long one, all sent to the same peer. The long
// credentials are 111 bytes, which is 148 base64 characters, past the 76 at which MIME base64
// wraps, so a wrapping encoder would split the header.
TEST(ClientTest, BasicCredentialsAreOneLineHoweverLong) {
  struct {
    std::string login;
    std::string password;
  } cases[] = {{"user", ""}, {"user", "secret"}, {std::string(40, 'L'), std::string(70, 'P')}};
  AnsweringPeer p(httpResponse(resultBody(1)));
  std::size_t i = 0;
  for (const auto& c : cases) {
    XmlRpcClient client("127.0.0.1", p.peer.port(), c.login.c_str(), c.password.c_str(), nullptr);
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
    std::string credentials = c.login + ":" + c.password;
    // EVP_EncodeBlock writes base64 without line breaks and ends it with a NUL, so the buffer
    // holds 4 characters per started group of 3 bytes plus one. "user:" is 5 bytes, which gives 8
    // characters.
    std::vector<unsigned char> expected(4 * ((credentials.size() + 2) / 3) + 1);
    EVP_EncodeBlock(expected.data(), reinterpret_cast<const unsigned char*>(credentials.data()),
                    int(credentials.size()));
    EXPECT_EQ(authorizationLine(p.request(i++)),
              "Authorization: Basic " + std::string(reinterpret_cast<char*>(expected.data())));
  }
  // The first case is also checked against fixed text, so the test does not rest on the library
  // encoder alone.
  EXPECT_EQ(authorizationLine(p.request(0)), "Authorization: Basic dXNlcjo=");

  // A client made without a login must send no Authorization header.
  XmlRpcClient anonymous("127.0.0.1", p.peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(anonymous.execute("m", XmlRpcValue(), result));
  EXPECT_EQ(authorizationLine(p.request(i)), "");
}

// One response, as the peer sends it, and what the call makes of it.
struct ResponseCase {
  const char* what;
  std::string response;
  bool ok;
  XmlRpcValue value;  // when ok
  bool fault;         // when ok
  const char* error;  // when not ok: beginning of the message
};

// Each case gets a fresh peer that reads one request, sends the scripted bytes, ends its writing
// side and waits for the client to close. A good answer must log nothing, and a bad one exactly
// one message beginning with the expected text.
TEST(ClientTest, ResponsesAreReadAndJudged) {
  std::string body = resultBody(7);
  std::string nul = body;
  // A NUL inside the body, counted in its length, must not cut the body short.
  nul.insert(nul.find("</param>"), 1, '\0');
  XmlRpcValue faultValue;
  faultValue["faultCode"] = 4;
  faultValue["faultString"] = "no";
  // Header names match in any letter case, and bare line feeds end header lines. Status 500 and
  // 401 fail with code and reason, 401 with a hint. Refused: a 0x chunk size, two different
  // lengths, a zero or over-limit length, and a header past 65536 bytes. Without a blank after the
  // colon no length is found, and a fault after an unclosed params still counts as a fault.
  ResponseCase cases[] = {
      {"any letter case", httpResponse(body, "cONTENT-lENGTH: "), true, 7, false, ""},
      {"bare line feeds",
       "HTTP/1.1 200 OK\nContent-length: " + std::to_string(body.size()) + "\n\n" + body, true, 7,
       false, ""},
      {"an error status", httpResponse(body, "Content-length: ", "HTTP/1.1 500 Oops"), false, 0,
       false, "Error in XmlRpcClient::execute: HTTP status 500 (Oops) in answer to m."},
      {"a 401 status", httpResponse(body, "Content-length: ", "HTTP/1.1 401 Unauthorized"), false,
       0, false,
       "Error in XmlRpcClient::execute: HTTP status 401 (Unauthorized) in answer to m: "
       "authentication required."},
      {"no status line", httpResponse(body, "Content-length: ", "HTTP/1.1 OK"), false, 0, false,
       "Error in XmlRpcClient::execute: the answer to m has no HTTP status line."},
      {"a NUL byte in the body", httpResponse(nul), true, 7, false, ""},
      {"a chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + transport_test::chunked(body, 16),
       true, 7, false, ""},
      {"a malformed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x10\r\n",
       false, 0, false, "Error in XmlRpcClient: bad response (a malformed chunk size)."},
      {"two different lengths",
       "HTTP/1.1 200 OK\r\nContent-length: 1\r\nContent-length: 2\r\n\r\nxx", false, 0, false,
       "Error in XmlRpcClient: bad response (two different Content-length values)."},
      {"a fault", httpResponse(faultBody(4, "no")), true, faultValue, true, ""},
      {"a fault after params",
       httpResponse("<methodResponse><params><fault>" + faultValue.toXml() + "</fault>"), true,
       faultValue, true, ""},
      {"no blank after the colon", httpResponse(body, "Content-length:"), false, 0, false,
       "Error XmlRpcClient::readHeader: No Content-length specified"},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-length: 0\r\n\r\nx", false, 0, false,
       "Error in XmlRpcClient::readHeader: Invalid Content-length specified (0)."},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-length: 4000000000\r\n\r\nx", false, 0, false,
       "Error in XmlRpcClient::readHeader: Content-length 4000000000 exceeds the limit of"},
      {"endless header", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'x'), false, 0, false,
       "Error in XmlRpcClient::readHeader: header too long (more than 65536 bytes)"},
      {"end inside the header", "HTTP/1.1 200 OK\r\nContent-le", false, 0, false,
       "Error in XmlRpcClient::readHeader: EOF while reading header"},
      {"end inside the body", "HTTP/1.1 200 OK\r\nContent-length: 500\r\n\r\n<methodResponse>",
       false, 0, false, "Error in XmlRpcClient::readResponse: EOF while reading response"},
      {"no methodResponse", httpResponse("<html>no</html>"), false, 0, false,
       "Error in XmlRpcClient::parseResponse: Invalid response - no methodResponse. "
       "Response:\n<html>no</html>"},
      {"no param or fault", httpResponse("<methodResponse><params></params></methodResponse>"),
       false, 0, false,
       "Error in XmlRpcClient::parseResponse: Invalid response - no param or fault tag. "
       "Response:\n"},
      {"a bad value", httpResponse("<methodResponse><params><param><value><i4>x</i4></value>"),
       false, 0, false,
       "Error in XmlRpcClient::parseResponse: Invalid response value. Response:\n"},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorCapture errors;
    ScriptedPeer peer([&c](int fd, int) {
      ScriptedPeer::readRequest(fd);
      ScriptedPeer::sendAll(fd, c.response);
      ::shutdown(fd, SHUT_WR);
      char buf[4096];
      // Draining until the client closes keeps the peer from closing with unread data, which TCP
      // answers with a reset that could overtake the scripted bytes.
      while (::recv(fd, buf, sizeof buf, 0) > 0) {  // until the client closes
      }
    });
    XmlRpcClient client("127.0.0.1", peer.port());
    XmlRpcValue result;
    bool ok = client.execute("m", XmlRpcValue(), result);
    EXPECT_EQ(ok, c.ok) << errors.all();
    if (c.ok) {
      EXPECT_EQ(result, c.value) << result;
      EXPECT_EQ(client.isFault(), c.fault);
      EXPECT_TRUE(errors.messages().empty()) << errors.all();
    } else {
      ASSERT_EQ(errors.messages().size(), 1u) << errors.all();
      EXPECT_TRUE(errors.has(c.error)) << errors.all();
    }
    client.close();
  }
}

// As an HTTP/1.0 server (PHP's built-in one among them) answers: no length, no chunks, the end
// of the answer is the close of the connection. The next call takes a new connection.
TEST(ClientTest, AnAnswerEndingWithTheConnectionIsReadUpToTheClose) {
  // The first connection answers as HTTP/1.0, and later ones as HTTP/1.1 yet with neither a length
  // nor chunks. Either way the body ends only with the close, so each call uses up its connection
  // and the second call opens another.
  ErrorCapture errors;
  const std::string body = resultBody(array({"to the close", 7}));
  ScriptedPeer peer([&body](int fd, int index) {
    ScriptedPeer::readRequest(fd);
    int one = 1;
    // TCP_NODELAY with short pauses sends each 40-byte piece on its own, so the client sees the
    // body arrive over several reads.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::string head = index == 0 ? "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                                        : "HTTP/1.1 200 OK\r\nServer: php\r\n\r\n";
    ScriptedPeer::sendAll(fd, head);
    // In pieces, so that the end is only known from the close.
    for (std::size_t at = 0; at < body.size(); at += 40) {
      ScriptedPeer::sendAll(fd, body.substr(at, 40));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  for (int call = 0; call < 2; ++call) {
    ASSERT_TRUE(client.execute("m", XmlRpcValue(), result)) << errors.all();
    EXPECT_EQ(result, array({"to the close", 7}));
  }
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();

  // The size limit holds for such an answer as for any other.
  client.setMaxContentLength(int(body.size()) - 1);
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  EXPECT_TRUE(
      errors.has("Error in XmlRpcClient: bad response (a body running to the close beyond "
                 "the limit of " +
                 std::to_string(body.size() - 1) + " bytes)."))
      << errors.all();
}

// A kept connection on which the server wrote while no call was under way: those bytes are no
// answer to the next call, whatever they look like.
TEST(ClientTest, BytesSentBeforeTheRequestAreNoAnswer) {
  // After the first answer the peer sends a second, unasked one, and only then reads the next
  // request. The client must notice those waiting bytes before writing and fail, never taking 666
  // as the next result.
  ErrorCapture errors;
  std::atomic<bool> answered(false);
  std::atomic<bool> strayed(false);
  ScriptedPeer peer([&answered, &strayed](int fd, int) {
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, httpResponse(resultBody(1)));
    while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This is held back until the test has the first result, so these bytes arrive between calls
    // and not as part of the first answer.
    ScriptedPeer::sendAll(fd, httpResponse(resultBody(666)));
    strayed = true;
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, httpResponse(resultBody(2)));
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
  EXPECT_EQ(result, XmlRpcValue(1));
  answered = true;
  while (!strayed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Once sent on loopback the bytes are in the client's socket.
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  // After the failure, result holds no value, neither the stray 666 nor the earlier 1.
  EXPECT_FALSE(result.valid());
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::writeRequest: the server sent ")) << errors.all();
}

// A double with no XML-RPC form fails the call before anything is written. The counter shows that
// the peer received only the later call with 2.5, made on the same client.
TEST(ClientTest, AnInfiniteDoubleIsNotSent) {
  ErrorCapture errors;
  std::atomic<int> requests(0);
  ScriptedPeer peer([&requests](int fd, int) {
    while (!ScriptedPeer::readRequest(fd).empty()) {
      ++requests;
      ScriptedPeer::sendAll(fd, httpResponse(resultBody(1)));
    }
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue params, result;
  params[0] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(client.execute("m", params, result));
  EXPECT_TRUE(
      errors.has("Error in XmlRpcClient::generateRequest: type error: an infinite or NaN "
                 "double has no XML-RPC form; nothing was sent."))
      << errors.all();
  // The client stays usable.
  params[0] = 2.5;
  EXPECT_TRUE(client.execute("m", params, result)) << errors.all();
  EXPECT_EQ(requests.load(), 1);
}

TEST(ClientTest, AFreshConnectionClosedAtOnceIsSaidToBeClosed) {
  ErrorCapture errors;
  // Ends its side at once, then waits for the client to go (no reset for an unread request).
  ScriptedPeer peer([](int fd, int) {
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  // The close is reported once, whichever step of the exchange notices it.
  ASSERT_EQ(errors.messages().size(), 1u) << errors.all();
  // Seen before the request is out or after, depending on when the close arrives.
  EXPECT_NE(errors.all().find("connection closed by the server"), std::string::npos)
      << errors.all();
}

// Both responses, one with a length and one in 7-byte chunks, go out one byte per send with
// TCP_NODELAY. The header, the chunk sizes and the body may each be split at any byte, and the
// client must join them across reads.
TEST(ClientTest, AResponseTricklingInByteByByteIsAssembled) {
  std::string body = resultBody("slow");
  for (const std::string& response :
       {httpResponse(body), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                transport_test::chunked(body, 7)}) {
    ScriptedPeer peer([&response](int fd, int) {
      ScriptedPeer::readRequest(fd);
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      for (char c : response) ::send(fd, &c, 1, MSG_NOSIGNAL);
    });
    XmlRpcClient client("127.0.0.1", peer.port());
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("m", XmlRpcValue(), result)) << response;
    EXPECT_EQ(result, XmlRpcValue("slow"));
  }
}

// The second request is sent again without any logged error, and its answer comes from a second
// connection, so exactly two connections are made.
TEST(ClientTest, ACallIsSentAgainOnceWhenTheServerClosedAKeptConnection) {
  ErrorCapture errors;
  std::string reply = httpResponse(resultBody(1));
  // The first connection answers one call, then takes the next request and hangs up.
  ScriptedPeer peer([&reply](int fd, int index) {
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, reply);
    // On the first connection the handler reads the second request and returns without answering
    // it.
    if (index == 0) ScriptedPeer::readRequest(fd);
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result)) << errors.all();
  EXPECT_EQ(result, XmlRpcValue(1));
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST(ClientTest, ACallIsNotSentAgainWhenAFreshConnectionIsClosed) {
  // The server may have run the call before closing: only a connection kept from an earlier
  // call can have been closed before the request reached it.
  ErrorCapture errors;
  // The peer reads the request and returns without an answer; one connection and one error show
  // that the call was not sent again.
  ScriptedPeer peer([](int fd, int) { ScriptedPeer::readRequest(fd); });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  EXPECT_EQ(peer.connections(), 1);
  ASSERT_EQ(errors.messages().size(), 1u) << errors.all();
  EXPECT_TRUE(errors.has(
      "Error in XmlRpcClient::readHeader: connection closed by the server without an answer."))
      << errors.all();
}

// The peer waits up to 4000 times 5 ms, 20 seconds, for each flag, so the reset comes while the
// client holds an idle connection and before its next call. That call must go out again on a
// second connection without any logged error.
TEST(ClientTest, ACallIsSentAgainWhenAKeptConnectionWasResetWhileIdle) {
  ErrorCapture errors;
  std::string reply = httpResponse(resultBody(1));
  std::atomic<bool> answered(false);
  std::atomic<bool> reset(false);
  // The first connection answers one call and, once the client has that answer, is reset
  // before the next call is made.
  ScriptedPeer peer([&](int fd, int index) {
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, reply);
    if (index > 0) return;
    for (int i = 0; i < 4000 && !answered; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ScriptedPeer::resetClose(fd);
    reset = true;
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result)) << errors.all();
  answered = true;
  for (int i = 0; i < 4000 && !reset; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Without the reset, the second call would use a live connection and test nothing.
  ASSERT_TRUE(reset);
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result)) << errors.all();
  EXPECT_EQ(result, XmlRpcValue(1));
  EXPECT_EQ(peer.connections(), 2);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

// The second answer stops inside the header. Since part of an answer came, the call fails with the
// EOF error and no second connection is made.
TEST(ClientTest, ACallIsNotSentAgainWhenPartOfTheAnswerCame) {
  ErrorCapture errors;
  std::string reply = httpResponse(resultBody(1));
  ScriptedPeer peer([&reply](int fd, int index) {
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, reply);
    if (index > 0) return;
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-le");
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::readHeader: EOF while reading header"))
      << errors.all();
}

// Either the HTTP/1.0 status line or a Connection: close header marks the connection as finished
// once the answer is read.
TEST(ClientTest, AServerThatClosesAfterAnsweringGetsANewConnectionForTheNextCall) {
  for (const char* closing : {"HTTP/1.1 200 OK\r\nConnection: close", "HTTP/1.0 200 OK"}) {
    SCOPED_TRACE(closing);
    ErrorCapture errors;
    // The peer says it closes but keeps the connection open: the client must not reuse it.
    AnsweringPeer p(httpResponse(resultBody(1), "Content-length: ", closing));
    XmlRpcClient client("127.0.0.1", p.peer.port());
    XmlRpcValue result;
    ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
    ASSERT_TRUE(client.execute("m", XmlRpcValue(), result)) << errors.all();
    EXPECT_EQ(p.peer.connections(), 2);
    EXPECT_TRUE(errors.messages().empty()) << errors.all();
  }
}

// Each bad client gets its own capture and must fail with exactly one message; refused are CR, LF,
// space, tab and DEL in the uri and CR LF in the host. Afterwards a uri with a query and a percent
// escape is accepted. One request on one connection shows that none of the refused clients reached
// the peer.
TEST(ClientTest, AnUnsafeUriOrHostIsRefusedBeforeAnythingIsSent) {
  AnsweringPeer p(httpResponse(resultBody(1)));
  struct {
    const char* host;
    const char* uri;
    const char* error;
  } cases[] = {
      {"127.0.0.1", "/RPC2\r\nX-Injected: 1", "Error in XmlRpcClient::execute: the URI holds"},
      {"127.0.0.1", "/RPC2\nX: 1", "Error in XmlRpcClient::execute: the URI holds"},
      {"127.0.0.1", "/a b", "Error in XmlRpcClient::execute: the URI holds"},
      {"127.0.0.1", "/a\tb", "Error in XmlRpcClient::execute: the URI holds"},
      {"127.0.0.1", "/a\x7f", "Error in XmlRpcClient::execute: the URI holds"},
      {"127.0.0.1\r\nX-Injected: 1", "/RPC2",
       "Error in XmlRpcClient::execute: the host name holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    ErrorCapture errors;
    XmlRpcClient client(c.host, p.peer.port(), c.uri);
    XmlRpcValue result;
    EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
    ASSERT_EQ(errors.messages().size(), 1u) << errors.all();
    EXPECT_TRUE(errors.has(c.error)) << errors.all();
  }
  // Only the call of a sound client reached the peer.
  XmlRpcClient good("127.0.0.1", p.peer.port(), "/RPC2?a=b&c=%20");
  XmlRpcValue result;
  ASSERT_TRUE(good.execute("m", XmlRpcValue(), result));
  EXPECT_EQ(p.count(), 1u);
  EXPECT_EQ(p.peer.connections(), 1);
  // 30 is the length of the request line up to its CR.
  EXPECT_EQ(p.request(0).compare(0, 30, "POST /RPC2?a=b&c=%20 HTTP/1.1\r"), 0) << p.request(0);
}

// All five XML special characters in the method name become entities, quotes and apostrophes
// included.
TEST(ClientTest, TheMethodNameIsEscaped) {
  AnsweringPeer p(httpResponse(resultBody(1)));
  XmlRpcClient client("127.0.0.1", p.peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("a&b<c>\"'", XmlRpcValue(), result));
  EXPECT_NE(p.request(0).find("<methodName>a&amp;b&lt;c&gt;&quot;&apos;</methodName>"),
            std::string::npos)
      << p.request(0);
}

// An empty host fails in doConnect. The second client aims at a port that is bound but not
// listening, so the connection is refused and handleEvent reports ECONNREFUSED's number. The
// socket stays open until the end, so the port stays taken meanwhile.
TEST(ClientTest, ConnectionFailuresAreReported) {
  ErrorCapture errors;
  XmlRpcValue result;
  {
    XmlRpcClient client("", 80);
    EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  }
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::doConnect: Could not connect to server (error "))
      << errors.all();

  int holder = XmlRpcSocket::socket();  // bound, never listening: connections are refused
  ASSERT_TRUE(XmlRpcSocket::bind(holder, 0));
  XmlRpcClient client("127.0.0.1", XmlRpcSocket::getPort(holder));
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::handleEvent: could not connect to server (error " +
                         std::to_string(ECONNREFUSED) + ")."))
      << errors.all();
  XmlRpcSocket::close(holder);
}

// The subclass reaches the protected connection state, puts the client in READ_HEADER and delivers
// an Exception event. The returned mask must be 0, and the message must name the state as 3.
// Setting NO_CONNECTION back leaves the client as it was before it is destroyed.
TEST(ClientTest, AnExceptionLaterInTheExchangeNamesTheState) {
  struct Probe : XmlRpcClient {
    Probe() : XmlRpcClient("127.0.0.1", 1) {}
    unsigned inReadHeader() {
      _connectionState = READ_HEADER;
      unsigned mask = handleEvent(XmlRpcDispatch::Exception);
      _connectionState = NO_CONNECTION;
      return mask;
    }
  } probe;
  ErrorCapture errors;
  EXPECT_EQ(probe.inReadHeader(), 0u);
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::handleEvent (state 3): error ")) << errors.all();
}

// This runs in a child process because it lowers the open-descriptor limit to 3, so socket
// creation must fail. _exit leaves without running destructors or exit handlers, and the exit code
// is 0 only when the call reported failure. The pattern escapes the parentheses and the dot.
TEST(ClientTest, NoSocketNoCall) {
  EXPECT_EXIT(
      {
        XmlRpcClient client("", 1);
        XmlRpcValue result;
        // A first call that fails otherwise lets the sanitizers' runtime, which needs descriptors
        // of its own, look at the client's types before none are left.
        client.execute("m", XmlRpcValue(), result);
        struct rlimit rl;
        getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = 3;  // standard input, output and error only
        setrlimit(RLIMIT_NOFILE, &rl);
        bool ok = client.execute("m", XmlRpcValue(), result);
        _exit(ok ? 1 : 0);
      },
      ::testing::ExitedWithCode(0),
      "Error in XmlRpcClient::doConnect: Could not create socket \\(error 24\\)\\.");
}

// 64 MiB of request does not fit in the socket buffers, so writing is still under way when the
// peer resets, and the failure must come from writeRequest.
TEST(ClientTest, AWriteErrorFailsTheCall) {
  // The peer reads the first bytes only and resets the connection while the large request is
  // on its way.
  ScriptedPeer peer([](int fd, int) {
    char buf[1024];
    ::recv(fd, buf, sizeof buf, 0);
    ScriptedPeer::resetClose(fd);
  });
  ErrorCapture errors;
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  EXPECT_FALSE(client.execute("m", XmlRpcValue(std::string(64 * 1024 * 1024, 'w')), result));
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::writeRequest: write error (error "))
      << errors.all();
}

TEST(ClientTest, AReadErrorInsideTheBodyFailsTheCall) {
  // The peer waits, up to 20 seconds, for the watch to see the client log the content length
  // before resetting. The reset therefore falls while the body is read, and the error must come
  // from readResponse with ECONNRESET.
  transport_test::LogWatch headerRead("client read content length:", 4);
  ScriptedPeer peer([&headerRead](int fd, int) {
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-length: 500\r\n\r\n<methodResponse>");
    headerRead.waitSeen(20.0);
    ScriptedPeer::resetClose(fd);
  });
  ErrorCapture errors;
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result));
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::readResponse: read error (error " +
                         std::to_string(ECONNRESET) + ")."))
      << errors.all();
}

// The first connection never answers, and after 0.3 seconds the call fails and the client must
// close that connection, which the peer sees as recv returning 0. The next call, given 30 seconds,
// goes to a new connection that answers 2.
TEST(ClientTest, ACallRunsOutOfTimeAndTheConnectionIsClosed) {
  std::atomic<bool> sawClose(false);
  std::string reply = httpResponse(resultBody(2));
  ScriptedPeer peer([&](int fd, int index) {
    ScriptedPeer::readRequest(fd);
    if (index == 0) {
      char c;
      sawClose = ::recv(fd, &c, 1, 0) == 0;  // silent until the client gives up
    } else {
      ScriptedPeer::sendAll(fd, reply);
    }
  });
  ErrorCapture errors;
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  EXPECT_FALSE(client.execute("m", XmlRpcValue(), result, 0.3));
  EXPECT_TRUE(errors.has("Error in XmlRpcClient::execute: no response to m within 0.3 seconds."))
      << errors.all();
  // The next call gets a new connection, which answers.
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result, 30.0)) << errors.all();
  EXPECT_EQ(result, XmlRpcValue(2));
  EXPECT_TRUE(sawClose);
}

// The sink runs inside the outer call once the request write is logged at verbosity 3. Its nested
// execute must return false, log no error and send nothing, and the outer call must still succeed
// with 3.
TEST(ClientTest, ACallFromInsideACallIsRefusedSilently) {
  AnsweringPeer p(httpResponse(resultBody(3)));
  XmlRpcClient client("127.0.0.1", p.peer.port());

  // A log sink that tries to use the client while it is in the middle of a call.
  struct NestingLog : XmlRpcLogHandler {
    XmlRpcClient* client = nullptr;
    int attempts = 0;
    bool nestedResult = true;
    void log(int, const char* msg) override {
      // 33 is the length of the compared prefix. Once attempts is 1 the sink does nothing, so
      // nesting is tried only once.
      if (std::strncmp(msg, "XmlRpcClient::writeRequest: wrote", 33) != 0 || attempts > 0) return;
      ++attempts;
      XmlRpcValue r;
      nestedResult = client->execute("nested", XmlRpcValue(), r);
    }
  } sink;
  sink.client = &client;
  ErrorCapture errors;
  XmlRpcLogHandler* previous = XmlRpcLogHandler::getLogHandler();
  int verbosity = getVerbosity();
  XmlRpcLogHandler::setLogHandler(&sink);
  setVerbosity(3);
  XmlRpcValue result;
  bool ok = client.execute("outer", XmlRpcValue(), result);
  // The previous handler and verbosity are put back before any check, so a failing check cannot
  // leave the sink installed for later tests.
  setVerbosity(verbosity);
  XmlRpcLogHandler::setLogHandler(previous);

  EXPECT_TRUE(ok);
  EXPECT_EQ(result, XmlRpcValue(3));
  EXPECT_EQ(sink.attempts, 1);
  EXPECT_FALSE(sink.nestedResult);
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
  EXPECT_EQ(p.count(), 1u);
}

// A fault and then a result arrive on one connection, so isFault must be true after the first call
// and false after the second.
TEST(ClientTest, IsFaultDescribesTheLastCallOnly) {
  ScriptedPeer peer([](int fd, int) {
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, httpResponse(faultBody(1, "f")));
    ScriptedPeer::readRequest(fd);
    ScriptedPeer::sendAll(fd, httpResponse(resultBody(1)));
  });
  XmlRpcClient client("127.0.0.1", peer.port());
  XmlRpcValue result;
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
  EXPECT_TRUE(client.isFault());
  ASSERT_TRUE(client.execute("m", XmlRpcValue(), result));
  EXPECT_FALSE(client.isFault());
}

}  // namespace
