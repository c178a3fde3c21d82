// The server answered by raw HTTP on loopback: exact responses, refusals, keep-alive rules,
// multicall, introspection, unexpected exceptions, large and trickling messages.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"
#include "TestValues.h"

using namespace XmlRpc;
using transport_test::bodyOf;
using transport_test::callXml;
using transport_test::ErrorCapture;
using transport_test::httpPost;
using transport_test::RawConnection;
using transport_test::ServerThread;

namespace {

// A method defined by a function.
class Method : public XmlRpcServerMethod {
public:
  using Body = std::function<void(XmlRpcValue&, XmlRpcValue&)>;
  // Registers under the given name through the XmlRpcServerMethod base. The help text defaults to
  // empty, and system.methodHelp then answers with an empty string.
  Method(const char* name, XmlRpcServer* s, Body body, std::string helpText = "")
      : XmlRpcServerMethod(name, s), _body(std::move(body)), _help(std::move(helpText)) {}
  // Runs the stored function. Whatever it throws reaches the server. The tests show that an
  // XmlRpcException keeps its own code and text, while any other exception becomes code -1 with
  // the method name prefixed.
  void execute(XmlRpcValue& params, XmlRpcValue& result) override { _body(params, result); }
  // Read by system.methodHelp; the text is returned exactly as stored.
  std::string help() override { return _help; }

private:
  // Holds the behaviour that each fixture method supplies as a lambda, so one class serves them
  // all.
  Body _body;
  std::string _help;
};

// The value carried by a response, and whether it is a fault.
XmlRpcValue responseValue(const std::string& response, bool* fault = nullptr) {
  // Strips the HTTP status line and header fields, so only the XML is searched.
  std::string body = bodyOf(response);
  // Each XmlRpcUtil call below reads from this position and shares it, and fromXml starts from
  // wherever they leave it.
  int offset = 0;
  bool isFault = false;
  // A body without <methodResponse> yields a default XmlRpcValue, which compares unequal to every
  // expected value in these tests.
  if (!XmlRpcUtil::findTag("<methodResponse>", body, &offset)) return XmlRpcValue();
  // A normal answer has <params><param> next. Only when that is absent is <fault> looked for, so
  // isFault stays false for a well-formed result.
  if (!(XmlRpcUtil::nextTagIs("<params>", body, &offset) &&
        XmlRpcUtil::nextTagIs("<param>", body, &offset)))
    isFault = XmlRpcUtil::nextTagIs("<fault>", body, &offset);
  // The out-parameter is optional; callers that only want the value pass nothing.
  if (fault) *fault = isFault;
  XmlRpcValue v;
  // For a fault this parses the struct holding faultCode and faultString, which faultOf below
  // rebuilds for comparison.
  v.fromXml(body, &offset);
  return v;
}

// Builds the same struct shape a fault response carries, so EXPECT_EQ can compare it with
// responseValue directly.
XmlRpcValue faultOf(int code, const std::string& text) {
  XmlRpcValue f;
  f["faultCode"] = code;
  f["faultString"] = text;
  return f;
}

// One entry for system.multicall: a struct with methodName and params. Any other shape is refused
// per entry, as the multicall test shows.
XmlRpcValue call(const std::string& method, const XmlRpcValue& params) {
  XmlRpcValue c;
  c["methodName"] = method;
  c["params"] = params;
  return c;
}

// Every test gets a fresh server on a port the system picks, with introspection on and the server
// thread already running.
class ServerTest : public ::testing::Test {
protected:
  // Introspection is enabled before the thread starts, so the system.* methods are listed from the
  // first request.
  void SetUp() override {
    server.enableIntrospection(true);
    // Port 0 lets the system choose a free port. getPort then reads the port actually bound, so
    // tests never collide on a fixed number.
    ASSERT_TRUE(server.bindAndListen(0, 64));
    port = server.getPort();
    start();
  }
  // The tests always call stop before start again, so only one ServerThread serves the server at a
  // time. Settings are changed only while it is stopped.
  void start() { thread.reset(new ServerThread(server)); }
  // Resetting destroys the ServerThread, which is what stops serving.
  void stop() { thread.reset(); }

  // Sends one request on a new connection and returns the response.
  std::string ask(const std::string& request) {
    // A new connection per call, so ask never depends on keep-alive.
    RawConnection c(port);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void and
    // this one returns the response.
    EXPECT_TRUE(c.ok());
    EXPECT_TRUE(c.send(request));
    return c.readResponse();
  }
  // Builds the call XML, posts it and parses the answer. The optional fault flag is passed through
  // to responseValue.
  XmlRpcValue callValue(const std::string& method, const std::vector<XmlRpcValue>& params,
                        bool* fault = nullptr) {
    return responseValue(ask(httpPost(callXml(method, params))), fault);
  }

  ErrorCapture errors;  // first in, last out: it outlives the server thread
  // Members are built in declaration order. The server exists before the Method members register
  // with it. In reverse order, the thread, declared last, is destroyed first, so serving stops
  // before any method or the server goes away.
  XmlRpcServer server;
  // Returns 42 and has help text, which the introspection test reads back.
  Method answer{"answer", &server, [](XmlRpcValue&, XmlRpcValue& r) { r = 42; }, "The answer"};
  // Leaves the result untouched. The test below shows that this is answered as an empty string
  // value.
  Method nothing{"nothing", &server, [](XmlRpcValue&, XmlRpcValue&) {}};
  // Returns the whole params array, so echo with {1, "two", 3.5} answers a three-element array.
  Method echo{"echo", &server, [](XmlRpcValue& p, XmlRpcValue& r) { r = p; }};
  // An XmlRpcException with code 7 is expected back as the fault {7, "bad"}.
  Method bad{"bad", &server, [](XmlRpcValue&, XmlRpcValue&) { throw XmlRpcException("bad", 7); }};
  // A non-XML-RPC exception, expected back as fault -1 with the text "crash: boom".
  Method crash{"crash", &server,
               [](XmlRpcValue&, XmlRpcValue&) { throw std::runtime_error("boom"); }};
  // Answers a string of p[0] 'b' characters, which lets a test ask for an 8 MiB response.
  Method big{"big", &server,
             [](XmlRpcValue& p, XmlRpcValue& r) { r = std::string(std::size_t(int(p[0])), 'b'); }};
  int port = 0;
  std::unique_ptr<ServerThread> thread;
};

TEST_F(ServerTest, AnIntResultIsAnsweredByteForByte) {
  std::string response = ask(httpPost(callXml("answer", {})));
  const std::string body =
      "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value><i4>42</i4></value>"
      "\r\n</param></params></methodResponse>\r\n";
  // Pins the literal's length, so the Content-length of 121 in the expected header below is known
  // to match the body.
  ASSERT_EQ(body.size(), 121u);
  // The comparison covers the whole response, status line and Server field included, so any change
  // in header order or spacing fails here.
  EXPECT_EQ(response,
            "HTTP/1.1 200 OK\r\nServer: Tarnwick 0.8\r\nContent-Type: text/xml\r\n"
            "Content-length: 121\r\n\r\n" +
                body);
}

TEST_F(ServerTest, AnUnknownMethodIsAnsweredWithAFault) {
  std::string body = bodyOf(ask(httpPost(callXml("foo", {}))));
  EXPECT_EQ(body,
            "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t<value><struct><member><name>"
            "faultCode</name><value><i4>-1</i4></value></member><member><name>faultString</name>"
            "<value>foo: unknown method name</value></member></struct></value>\r\n</fault>"
            "</methodResponse>\r\n");
  // As above, the size check makes sure the expected literal has the length the server must
  // announce.
  EXPECT_EQ(body.size(), 255u);
}

TEST_F(ServerTest, MethodResultsAndFaults) {
  bool fault = false;
  // The unset result comes back as an empty string and not as a fault.
  EXPECT_EQ(callValue("nothing", {}, &fault), XmlRpcValue(std::string()));
  EXPECT_FALSE(fault);
  // On the wire, that empty result is an empty <value></value> element.
  EXPECT_NE(bodyOf(ask(httpPost(callXml("nothing", {})))).find("<value></value>"),
            std::string::npos);

  // The flag is reset for each call by responseValue, so the earlier false does not carry over.
  EXPECT_EQ(callValue("bad", {}, &fault), faultOf(7, "bad"));
  EXPECT_TRUE(fault);

  XmlRpcValue params = array({1, "two", 3.5});
  EXPECT_EQ(callValue("echo", {1, "two", 3.5}), params);
}

TEST_F(ServerTest, AnUnexpectedExceptionIsAFaultAndTheConnectionGoesOn) {
  RawConnection c(port);
  ASSERT_TRUE(c.send(httpPost(callXml("crash", {}))));
  bool fault = false;
  // The runtime_error message is prefixed with the method name and gets code -1.
  EXPECT_EQ(responseValue(c.readResponse(), &fault), faultOf(-1, "crash: boom"));
  EXPECT_TRUE(fault);
  // The same connection carries the next call.
  ASSERT_TRUE(c.send(httpPost(callXml("answer", {}))));
  // A second request on the same socket is answered, so the exception did not close the
  // connection.
  EXPECT_EQ(responseValue(c.readResponse()), XmlRpcValue(42));
}

TEST_F(ServerTest, BrokenRequestsAreRefusedByClosingTheConnection) {
  std::string body = callXml("answer", {});
  std::string len = std::to_string(body.size());
  // Each case pairs a request with the log line its refusal must produce. Cases with no real body
  // still send one byte "x" after the blank line, because the header is only judged once a body
  // byte follows it (see AHeaderEndsOnlyOnceABodyByteFollowsTheBlankLine). For the huge length,
  // the overflowing number is logged as 9223372036854775807, the largest signed 64-bit value. The
  // endless header passes the 65536-byte limit with 70000 filler bytes.
  struct {
    const char* what;
    std::string request;
    const char* error;
  } cases[] = {
      {"zero length", "POST / HTTP/1.1\r\nContent-length: 0\r\n\r\nx",
       "XmlRpcServerConnection::readHeader: Invalid Content-length specified (0)."},
      {"negative length", "POST / HTTP/1.1\r\nContent-length: -5\r\n\r\nx",
       "XmlRpcServerConnection: bad request (a Content-length that is not a number)."},
      {"not a number", "POST / HTTP/1.1\r\nContent-length: abc\r\n\r\nx",
       "XmlRpcServerConnection: bad request (a Content-length that is not a number)."},
      {"a signed length", "POST / HTTP/1.1\r\nContent-length: +" + len + "\r\n\r\n" + body,
       "XmlRpcServerConnection: bad request (a Content-length that is not a number)."},
      {"two numbers in one length",
       "POST / HTTP/1.1\r\nContent-length: " + len + " 99\r\n\r\n" + body,
       "XmlRpcServerConnection: bad request (a Content-length that is not a number)."},
      {"a folded line",
       "POST / HTTP/1.1\r\nContent-length: " + len + "\r\nX-Note: a\r\n b\r\n\r\n" + body,
       "XmlRpcServerConnection: bad request (a header line folded onto the one before)."},
      {"no blank after the colon", "POST / HTTP/1.1\r\nContent-length:" + len + "\r\n\r\n" + body,
       "XmlRpcServerConnection::readHeader: No Content-length specified"},
      {"a length only inside another field",
       "POST / HTTP/1.1\r\nX-Note: Content-length: " + len + "\r\n\r\n" + body,
       "XmlRpcServerConnection::readHeader: No Content-length specified"},
      {"two different lengths",
       "POST / HTTP/1.1\r\nContent-length: " + len + "\r\nContent-length: 1" + len + "\r\n\r\n" +
           body,
       "XmlRpcServerConnection: bad request (two different Content-length values)."},
      {"a malformed chunk size",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nx1\r\n" + body + "\r\n0\r\n\r\n",
       "XmlRpcServerConnection: bad request (a malformed chunk size)."},
      {"no length at all", "POST / HTTP/1.1\r\nHost: x\r\n\r\n" + body,
       "XmlRpcServerConnection::readHeader: No Content-length specified"},
      {"huge length", "POST / HTTP/1.1\r\nContent-length: 99999999999999999999999\r\n\r\nx",
       "XmlRpcServerConnection::readHeader: Content-length 9223372036854775807 exceeds the limit"},
      {"endless header", "POST / HTTP/1.1\r\nX-Filler: " + std::string(70000, 'f'),
       "XmlRpcServerConnection::readHeader: header too long (more than 65536 bytes)."},
  };
  // A fresh connection per case, since each refusal closes the one it arrived on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    ASSERT_TRUE(conn.send(c.request));
    // The server must close without answering: a refusal here is a close, not an error response.
    EXPECT_TRUE(conn.closedByPeer());
    EXPECT_TRUE(errors.has(c.error)) << errors.all();
  }
}

TEST_F(ServerTest, AStreamEndingInsideARequestIsReported) {
  struct {
    const char* what;
    std::string request;
    const char* error;
  } cases[] = {
      {"inside the header", "POST / HTTP/1.1\r\nContent-le",
       "XmlRpcServerConnection::readHeader: EOF while reading header"},
      {"inside the body", "POST / HTTP/1.1\r\nContent-length: 500\r\n\r\n<methodCall>",
       "XmlRpcServerConnection::readRequest: EOF while reading request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each request is followed by a half-close, so the server reads end-of-stream partway through
    // the header or the body.
    RawConnection conn(port);
    ASSERT_TRUE(conn.send(c.request));
    ::shutdown(conn.fd(), SHUT_WR);
    EXPECT_TRUE(conn.closedByPeer());
    EXPECT_TRUE(errors.has(c.error)) << errors.all();
  }
  // A connection reset inside a header: the bytes before the reset are read, then the error.
  {
    RawConnection conn(port);
    ASSERT_TRUE(conn.send("POST / HTTP/1.1\r\nContent-le"));
    // Nothing is awaited here. The error it causes is polled for further below, after the
    // restarts.
    transport_test::ScriptedPeer::resetClose(conn.fd());
  }
  // A connection reset inside a body, once the server has read the header. The sinks and the
  // verbosity are changed only while the server thread is stopped.
  stop();
  {
    transport_test::LogWatch headerRead(
        "XmlRpcServerConnection::readHeader: specified content length is", 3);
    start();
    RawConnection conn(port);
    ASSERT_TRUE(conn.send("POST / HTTP/1.1\r\nContent-length: 500\r\n\r\n<methodCall>"));
    // Waiting until the header has been read makes the reset land in the body read. That yields
    // the readRequest error and not the readHeader one.
    ASSERT_TRUE(headerRead.waitSeen(20.0));
    transport_test::ScriptedPeer::resetClose(conn.fd());
    // The local descriptor is closed at once after the reset.
    conn.close();
    // Stopping before the LogWatch goes out of scope keeps the sink change away from a running
    // server thread.
    stop();
  }
  start();
  // The two reset errors may be logged some time after the resets. Each is polled for up to 2000 ×
  // 10 ms = 20 s.
  for (const char* error :
       {"XmlRpcServerConnection::readHeader: error while reading header (error ",
        "XmlRpcServerConnection::readRequest: read error (error "}) {
    for (int i = 0; i < 2000 && !errors.has(error); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(errors.has(error)) << errors.all();
  }

  // A client that goes away between requests is nothing to report.
  std::size_t before = errors.messages().size();
  {
    RawConnection conn(port);
    ASSERT_TRUE(conn.send(httpPost(callXml("answer", {}))));
    EXPECT_FALSE(conn.readResponse().empty());
  }
  // The probe's answer also shows that the server is still serving after the client that left.
  RawConnection probe(port);  // the server has seen the close once it answers the next one
  ASSERT_TRUE(probe.send(httpPost(callXml("answer", {}))));
  EXPECT_FALSE(probe.readResponse().empty());
  // A close after a complete exchange adds no message to the log.
  EXPECT_EQ(errors.messages().size(), before) << errors.all();
}

TEST_F(ServerTest, HeaderFieldsAreFoundInAnyLetterCase) {
  std::string body = callXml("answer", {});
  std::string request =
      "POST /RPC2 HTTP/1.1\r\ncontent-LENGTH: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // The field name is matched regardless of letter case.
  EXPECT_EQ(responseValue(ask(request)), XmlRpcValue(42));
  // Bare line feeds end the header too.
  request = "POST /RPC2 HTTP/1.1\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body;
  // Lines ended by a bare line feed are accepted, and a doubled one ends the header.
  EXPECT_EQ(responseValue(ask(request)), XmlRpcValue(42));
}

// In HTTP/1.0 the connection closes unless keep-alive is asked for. In HTTP/1.1 it stays open
// unless "close" appears, also as one token of a list such as "TE, close".
TEST_F(ServerTest, KeepAliveFollowsTheHttpVersionAndTheConnectionField) {
  struct {
    const char* version;
    const char* connection;
    bool keptOpen;
  } cases[] = {
      {"HTTP/1.0", "", false},
      {"HTTP/1.0", "Connection: keep-alive\r\n", true},
      {"HTTP/1.0", "connection: Keep-Alive\r\n", true},
      {"HTTP/1.1", "", true},
      {"HTTP/1.1", "Connection: close\r\n", false},
      {"HTTP/1.1", "CONNECTION: Close\r\n", false},
      {"HTTP/1.1", "Connection: TE, close\r\n", false},
      // Only a field of that name counts, not the name inside another field.
      {"HTTP/1.1", "X-Connection: close\r\n", true},
      {"HTTP/1.0", "X-Note: Connection: keep-alive\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.connection);
    RawConnection conn(port);
    // httpPost takes the extra header field and the HTTP version as optional arguments.
    std::string request = httpPost(callXml("answer", {}), c.connection, c.version);
    ASSERT_TRUE(conn.send(request));
    EXPECT_EQ(responseValue(conn.readResponse()), XmlRpcValue(42));
    // A connection that should stay open must answer the same request a second time.
    if (c.keptOpen) {
      ASSERT_TRUE(conn.send(request));
      EXPECT_EQ(responseValue(conn.readResponse()), XmlRpcValue(42));
    } else {
      // A connection that should close must do so after the first answer, with nothing more sent.
      EXPECT_TRUE(conn.closedByPeer());
    }
  }
  // The text "HTTP/1.0" inside an HTTP/1.1 body does not close the connection.
  RawConnection conn(port);
  std::string request = httpPost(callXml("echo", {"HTTP/1.0"}));
  ASSERT_TRUE(conn.send(request));
  // The string comes back unchanged, so the body was parsed as data and not taken for the version.
  EXPECT_EQ(responseValue(conn.readResponse()), array({"HTTP/1.0"}));
  ASSERT_TRUE(conn.send(request));
  EXPECT_EQ(responseValue(conn.readResponse()), array({"HTTP/1.0"}));
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrderWithoutMixing) {
  // A call without <params> ahead of one with them: the first must not take the second's.
  const std::string noParams =
      "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>echo</methodName></methodCall>\r\n";
  struct {
    const char* what;
    std::vector<std::string> bodies;
    std::vector<XmlRpcValue> answers;
  } cases[] = {
      {"a pair", {callXml("echo", {"A"}), callXml("echo", {"B"})}, {array({"A"}), array({"B"})}},
      {"no params ahead of params",
       {noParams, callXml("echo", {"B", 2})},
       {XmlRpcValue(std::string()), array({"B", 2})}},
      {"a triple",
       {callXml("echo", {1}), callXml("answer", {}), callXml("echo", {"three"})},
       {array({1}), XmlRpcValue(42), array({"three"})}},
  };
  // All requests of a case go into one stream, so several are waiting in the server's buffer at
  // once.
  for (const auto& c : cases) {
    std::string wire;
    for (const std::string& body : c.bodies) wire += httpPost(body);
    // Sending byte by byte puts request boundaries at every possible offset, while one write
    // delivers them together.
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", byte by byte" : ", in one write"));
      RawConnection conn(port);
      ASSERT_TRUE(byteByByte ? conn.sendByteByByte(wire) : conn.send(wire));
      // Answers must come back in request order, one per request.
      for (const XmlRpcValue& expected : c.answers)
        EXPECT_EQ(responseValue(conn.readResponse()), expected);
      // The connection is still there for more.
      ASSERT_TRUE(conn.send(httpPost(callXml("answer", {}))));
      EXPECT_EQ(responseValue(conn.readResponse()), XmlRpcValue(42));
    }
  }
  // No pipelining case may log anything.
  EXPECT_TRUE(errors.messages().empty()) << errors.all();
}

TEST_F(ServerTest, ARequestAskingToCloseEndsThePipeline) {
  struct {
    const char* what;
    std::string wire;
    int answered;
  } cases[] = {
      {"close on the first",
       httpPost(callXml("echo", {1}), "Connection: close\r\n") + httpPost(callXml("echo", {2})), 1},
      {"HTTP/1.0 first",
       httpPost(callXml("echo", {1}), "", "HTTP/1.0") + httpPost(callXml("echo", {2})), 1},
      {"close on the second",
       httpPost(callXml("echo", {1})) + httpPost(callXml("echo", {2}), "Connection: close\r\n") +
           httpPost(callXml("echo", {3})),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    ASSERT_TRUE(conn.send(c.wire));
    // echo with {i} answers array({i}), so the i-th answer carries the number i.
    for (int i = 1; i <= c.answered; ++i) EXPECT_EQ(responseValue(conn.readResponse()), array({i}));
    // Requests after the closing one are never answered; the server closes once the last allowed
    // answer is out.
    EXPECT_TRUE(conn.closedByPeer());
  }
}

TEST_F(ServerTest, ChunkedRequestsAreDecoded) {
  std::string body = callXml("echo", {"in pieces", 7});
  std::string head = "POST /RPC2 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunks of 1 byte, 10 bytes and the whole body in one chunk.
  for (std::size_t chunkSize : {std::size_t(1), std::size_t(10), body.size()}) {
    SCOPED_TRACE(chunkSize);
    std::string wire = head + transport_test::chunked(body, chunkSize);
    EXPECT_EQ(responseValue(ask(wire)), array({"in pieces", 7}));
    // Arriving byte by byte, with a request framed by Content-length behind it.
    RawConnection conn(port);
    // The byte-by-byte stream ends with a Content-length request, so the server must find the
    // exact end of the chunked body before reading the next request.
    ASSERT_TRUE(conn.sendByteByByte(wire + httpPost(callXml("answer", {}))));
    EXPECT_EQ(responseValue(conn.readResponse()), array({"in pieces", 7}));
    EXPECT_EQ(responseValue(conn.readResponse()), XmlRpcValue(42));
  }
  // The decoded body has the same limit as one announced by Content-length.
  stop();
  // One byte below the body's size, so the decoded body overshoots the limit by exactly one byte.
  server.setMaxContentLength(int(body.size()) - 1);
  start();
  RawConnection conn(port);
  // No single 10-byte chunk is over the limit, yet the request is refused, so the decoded total is
  // what meets the limit.
  ASSERT_TRUE(conn.send(head + transport_test::chunked(body, 10)));
  EXPECT_TRUE(conn.closedByPeer());
  EXPECT_TRUE(errors.has("XmlRpcServerConnection: bad request (a chunk size beyond the limit of " +
                         std::to_string(body.size() - 1) + " bytes for the body)."))
      << errors.all();
}

// A proxy that frames by the transfer coding and this server by the length would read one
// request as two: such a request is answered 400 and its connection closed, however the two
// fields are written. Other connections go on.
TEST_F(ServerTest, ARequestFramedTwiceGets400AndTheConnectionCloses) {
  const std::string body = callXml("answer", {});
  const std::string len = std::to_string(body.size());
  // Three spellings: no blank after a colon, the fields in the other order and in other letter
  // cases, and a tab before the identity coding.
  for (const std::string& fields :
       {"Content-length: " + len + "\r\nTransfer-Encoding:chunked\r\n",
        "Transfer-Encoding: chunked\r\nContent-Length:" + len + "\r\n",
        "content-length: " + len + "\r\ntransfer-encoding: \tidentity\r\n"}) {
    SCOPED_TRACE(fields);
    // A connection opened and used before the bad request, then used again after it, shows that
    // the refusal touches only its own connection.
    RawConnection kept(port);
    ASSERT_TRUE(kept.send(httpPost(callXml("answer", {}))));
    EXPECT_EQ(responseValue(kept.readResponse()), XmlRpcValue(42));

    RawConnection conn(port);
    // A valid request follows the doubly framed one in the same write.
    ASSERT_TRUE(conn.send("POST / HTTP/1.1\r\n" + fields + "\r\n" + body +
                          httpPost(callXml("answer", {}))));
    // readAll sees only the 400 response and then the close, so the request sent behind it is
    // never answered.
    EXPECT_EQ(conn.readAll(),
              "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-length: 0\r\n\r\n");
    EXPECT_TRUE(errors.has(
        "XmlRpcServerConnection: bad request (both Content-length and Transfer-Encoding)."))
        << errors.all();

    ASSERT_TRUE(kept.send(httpPost(callXml("answer", {}))));
    EXPECT_EQ(responseValue(kept.readResponse()), XmlRpcValue(42));
  }
}

TEST_F(ServerTest, ARequestArrivingByteByByteIsAssembled) {
  RawConnection conn(port);
  ASSERT_TRUE(conn.sendByteByByte(httpPost(callXml("echo", {"piecemeal"}))));
  EXPECT_EQ(responseValue(conn.readResponse()), array({"piecemeal"}));
}

TEST_F(ServerTest, AHeaderEndsOnlyOnceABodyByteFollowsTheBlankLine) {
  std::string body = callXml("answer", {});
  std::string request = httpPost(body);
  // The header with its blank line, without any body byte.
  std::string header = request.substr(0, request.size() - body.size());
  RawConnection conn(port);
  ASSERT_TRUE(conn.send(header));
  // With only the blank line received, the server sends nothing for 0.3 s.
  EXPECT_TRUE(conn.quietFor(0.3));
  ASSERT_TRUE(conn.send(body));
  EXPECT_EQ(responseValue(conn.readResponse()), XmlRpcValue(42));
}

TEST_F(ServerTest, ABodyHoldingANulByteIsStillAnswered) {
  std::string body = callXml("answer", {});
  // The NUL goes just before </methodCall>; the answer shows the body is not cut short at it.
  body.insert(body.find("</methodCall>"), 1, '\0');
  EXPECT_EQ(responseValue(ask(httpPost(body))), XmlRpcValue(42));
}

TEST_F(ServerTest, ALargeResponseIsWrittenCompletelyBeforeTheConnectionCloses) {
  const int size = 8 * 1024 * 1024;
  RawConnection conn(port);
  // HTTP/1.0 without keep-alive makes the server close after answering, which readAll waits for.
  ASSERT_TRUE(conn.send(httpPost(callXml("big", {size}), "", "HTTP/1.0")));
  std::string all = conn.readAll();  // until the server closes
  std::string body = bodyOf(all);
  // The announced length equals the bytes actually received, so the whole response was written
  // before the close.
  EXPECT_NE(all.find("Content-length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(responseValue(all), XmlRpcValue(std::string(size, 'b')));
}

TEST_F(ServerTest, MulticallRunsEveryCallAndReportsEachFault) {
  // Entries cover a success, an unknown method, a thrown XmlRpcException, a bare integer, a call
  // with params and a nested multicall.
  XmlRpcValue calls =
      array({call("answer", array({})), call("nosuch", array({})), call("bad", array({})),
             XmlRpcValue(5), call("echo", array({1})),
             call("system.multicall", array({array({call("answer", array({}))})}))});
  bool fault = true;
  XmlRpcValue result = callValue("system.multicall", {calls}, &fault);
  EXPECT_FALSE(fault);
  // Each success is wrapped in a one-element array and each failure becomes a fault struct in
  // place. The whole reply is not a fault, and the nested multicall's result is wrapped once more.
  XmlRpcValue expected =
      array({array({42}), faultOf(-1, "nosuch: unknown method name"), faultOf(7, "bad"),
             faultOf(-1,
                     "system.multicall: Invalid argument (expected a struct with members "
                     "methodName and params)"),
             array({array({1})}), array({array({array({42})})})});
  // Streaming the result prints the actual value when the comparison fails.
  EXPECT_EQ(result, expected) << result;
}

TEST_F(ServerTest, MulticallRefusesAnythingButOneArray) {
  bool fault = false;
  // Without any parameter the call fails with the plain text "type error", before multicall's own
  // argument check.
  EXPECT_EQ(callValue("system.multicall", {}, &fault), faultOf(-1, "type error"));
  EXPECT_TRUE(fault);
  // A single parameter that is not an array is caught by multicall's own check.
  EXPECT_EQ(callValue("system.multicall", {5}, &fault),
            faultOf(-1, "system.multicall: Invalid argument (expected an array)"));
  EXPECT_TRUE(fault);
}

TEST_F(ServerTest, IntrospectionListsAndExplainsMethodsWhileEnabled) {
  XmlRpcValue names = callValue("system.listMethods", {});
  // Names come back in sorted order, the three system methods among them.
  EXPECT_EQ(names, array({"answer", "bad", "big", "crash", "echo", "nothing", "system.listMethods",
                          "system.methodHelp", "system.multicall"}))
      << names;
  bool fault = false;
  EXPECT_EQ(callValue("system.methodHelp", {"answer"}), XmlRpcValue("The answer"));
  // A method registered without help text answers an empty string, not a fault.
  EXPECT_EQ(callValue("system.methodHelp", {"nothing"}), XmlRpcValue(std::string()));
  // A parameter that is not a string is refused before any lookup.
  EXPECT_EQ(callValue("system.methodHelp", {3}, &fault),
            faultOf(-1, "system.methodHelp: Invalid argument type"));
  EXPECT_EQ(callValue("system.methodHelp", {"nosuch"}, &fault),
            faultOf(-1, "system.methodHelp: Unknown method name"));

  // Introspection is switched only while the server thread is stopped.
  stop();
  server.enableIntrospection(false);
  start();
  // With introspection off, system.listMethods is an unknown method like any other.
  EXPECT_EQ(callValue("system.listMethods", {}, &fault),
            faultOf(-1, "system.listMethods: unknown method name"));
  stop();
  server.enableIntrospection(true);
  start();
  // Nine names again: the six fixture methods and the three system methods.
  EXPECT_EQ(callValue("system.listMethods", {}).size(), 9);
}

TEST(ServerMethodTest, TheLastRegistrationOfANameWinsAndDestructionUnregisters) {
  XmlRpcServer server;
  // The first Method registers "m" on construction.
  auto first = std::make_unique<Method>("m", &server, [](XmlRpcValue&, XmlRpcValue&) {});
  {
    // A second registration of the same name replaces the first.
    Method second("m", &server, [](XmlRpcValue&, XmlRpcValue&) {});
    EXPECT_EQ(server.findMethod("m"), &second);
  }
  // Destroying the replacement removes the name altogether; the earlier method is not restored.
  EXPECT_EQ(server.findMethod("m"), nullptr);
  // Re-adding by hand registers the surviving object again.
  server.addMethod(first.get());
  EXPECT_EQ(server.findMethod("m"), first.get());
  // removeMethod by name leaves nothing registered under it.
  server.removeMethod("m");
  EXPECT_EQ(server.findMethod("m"), nullptr);
}

TEST(ServerBindTest, APortInUseIsReported) {
  ErrorCapture errors;
  // Both servers live in the same test, so the first still holds its port while the second tries
  // it.
  XmlRpcServer first, second;
  ASSERT_TRUE(first.bindAndListen(0, 5));
  // The second bind to the same port fails and logs the error.
  EXPECT_FALSE(second.bindAndListen(first.getPort(), 5));
  EXPECT_TRUE(errors.has("XmlRpcServer::bindAndListen: Could not bind to specified port (error "))
      << errors.all();
  // After the failed bind, the server reports no descriptor: getfd returns -1.
  EXPECT_EQ(second.getfd(), -1);
}

}  // namespace
