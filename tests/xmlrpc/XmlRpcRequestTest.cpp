// Tests of reading whole requests: the params as other peers write them, and hostile bodies,
// each of which must get an answer (a result or a fault) rather than a crash or a stall.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <tarnwick/XmlRpc.h>
#include "CaseText.h"

using namespace XmlRpc;

namespace {

// Keeps the params of its last call and answers with how many there were.
class Recorder : public XmlRpcServerMethod {
public:
  // Registers itself under "echo" on the given server, so the request's method name must be
  // exactly that to reach it.
  explicit Recorder(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    last = params;
    ++calls;
    // Answers with the number of params; a call without params may leave them invalid, which
    // answers 0 instead of asking an invalid value for its size.
    result = params.valid() ? params.size() : 0;
  }
  XmlRpcValue last;
  int calls = 0;
};

// Takes the params text whole, so a test can pass "<params/>", a full params list, or anything
// malformed.
std::string call(const std::string& method, const std::string& params) {
  return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName>" + params +
         "</methodCall>";
}

// The server is declared before the method, so it exists when the method registers with it, and
// the method is destroyed first.
class Requests : public ::testing::Test {
protected:
  XmlRpcServer server;
  Recorder echo{&server};
};

// A self-closing string must still count as one param; the answer carries <i4>1</i4> because
// Recorder answers with the count.
TEST_F(Requests, AnEmptyStringWrittenSelfClosingIsOneParam) {
  const std::string answer = server.executeRequest(
      call("echo", "<params><param><value><string/></value></param></params>"));
  ASSERT_EQ(echo.calls, 1);
  ASSERT_EQ(echo.last.size(), 1);
  EXPECT_EQ(echo.last[0], XmlRpcValue(""));
  EXPECT_NE(answer.find("<i4>1</i4>"), std::string::npos) << answer;
}

TEST_F(Requests, SelfClosingParamsIsNoParam) {
  server.executeRequest(call("echo", "<params/>"));
  ASSERT_EQ(echo.calls, 1);
  // No params may arrive either as an invalid value or as an empty array; both are accepted here.
  EXPECT_FALSE(echo.last.valid() && echo.last.size() != 0);
}

TEST_F(Requests, AMulticallEntryWithEmptyParamsWorks) {
  const std::string entry =
      "<value><struct><member><name>methodName</name><value>echo</value></member>"
      "<member><name>params</name><value><array><data/></array></value></member>"
      "</struct></value>";
  const std::string answer = server.executeRequest(
      call("system.multicall", "<params><param><value><array><data>" + entry + entry +
                                   "</data></array></value></param></params>"));
  // Each of the two entries calls echo once, and no part of the answer may be a fault.
  EXPECT_EQ(echo.calls, 2);
  EXPECT_EQ(answer.find("fault"), std::string::npos) << answer;
}

// Four params: CDATA kept literally, a numeric reference decoded to its three UTF-8 bytes, an
// empty value read as an empty string, and an empty struct.
TEST_F(Requests, ParamsWithCdataReferencesAndEmptyElements) {
  server.executeRequest(call("echo",
                             "<params><param><value><![CDATA[a<b]]></value></param>"
                             "<param><value>&#x20AC;</value></param>"
                             "<param><value/></param>"
                             "<param><value><struct/></value></param></params>"));
  ASSERT_EQ(echo.last.size(), 4);
  EXPECT_EQ(echo.last[0], XmlRpcValue("a<b"));
  EXPECT_EQ(echo.last[1], XmlRpcValue("\xE2\x82\xAC"));
  EXPECT_EQ(echo.last[2], XmlRpcValue(""));
  EXPECT_EQ(echo.last[3].getType(), XmlRpcValue::TypeStruct);
}

// Method names are read as our client and other peers write them: entities and numeric
// references decoded, so a name with '&' or '<' reaches its method.
TEST_F(Requests, TheMethodNameIsDecoded) {
  // The name holds each character XML escapes plus a multibyte one, so both spellings below must
  // decode to it exactly.
  struct Named : XmlRpcServerMethod {
    explicit Named(XmlRpcServer* s) : XmlRpcServerMethod("a&b<c>\"'\xE2\x82\xAC", s) {}
    void execute(XmlRpcValue&, XmlRpcValue& result) override { result = ++calls; }
    int calls = 0;
  } named{&server};
  for (const char* written :
       {"a&amp;b&lt;c&gt;&quot;&apos;\xE2\x82\xAC", "a&#38;b&#x3C;c>\"'&#x20AC;"}) {
    SCOPED_TRACE(written);
    const std::string answer = server.executeRequest(call(written, "<params/>"));
    EXPECT_EQ(answer.find("fault"), std::string::npos) << answer;
  }
  EXPECT_EQ(named.calls, 2);
  // The unknown name comes back in the fault still escaped, as "x&amp;y".
  const std::string unknown = server.executeRequest(call("x&amp;y", "<params/>"));
  EXPECT_NE(unknown.find("x&amp;y: unknown method name"), std::string::npos) << unknown;
}

// A result XML-RPC cannot carry is answered with a fault, never with "inf" or "nan" text.
TEST_F(Requests, AnInfiniteOrNanResultBecomesAFault) {
  struct Answers : XmlRpcServerMethod {
    explicit Answers(XmlRpcServer* s) : XmlRpcServerMethod("ratio", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
      // Indexing turns the result into an array whose first element is finite, so the test also
      // shows a finite part is not sent alone.
      result[0] = 1.0;
      // Dividend "1" gives +infinity and "0" gives NaN; either must turn the whole answer into a
      // fault with no double in it.
      result[1] = double(params[0]) / 0.0;
    }
  } ratio{&server};
  for (const char* dividend : {"1", "0"}) {
    const std::string answer =
        server.executeRequest(call("ratio", std::string("<params><param><value><double>") +
                                                dividend + "</double></value></param></params>"));
    EXPECT_NE(answer.find("<fault>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("no XML-RPC form"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("<double>"), std::string::npos) << answer;
  }
}

TEST_F(Requests, AnInfiniteResultFailsOnlyItsMulticallEntry) {
  struct Infinite : XmlRpcServerMethod {
    explicit Infinite(XmlRpcServer* s) : XmlRpcServerMethod("infinite", s) {}
    void execute(XmlRpcValue&, XmlRpcValue& result) override {
      // The infinity sits inside a struct and an array, so the check must search nested values.
      result["deep"][0] = std::numeric_limits<double>::infinity();
    }
  } infinite{&server};
  auto entry = [](const char* method) {
    return std::string("<value><struct><member><name>methodName</name><value>") + method +
           "</value></member><member><name>params</name><value><array><data/></array></value>"
           "</member></struct></value>";
  };
  const std::string answer = server.executeRequest(
      call("system.multicall", "<params><param><value><array><data>" + entry("echo") +
                                   entry("infinite") + entry("echo") +
                                   "</data></array></value></param></params>"));
  XmlRpcValue results;
  // Seven is the length of "<param>", so reading starts at the value holding the multicall's
  // results.
  int offset = static_cast<int>(answer.find("<param>")) + 7;
  ASSERT_TRUE(results.fromXml(answer, &offset)) << answer;
  ASSERT_EQ(results.size(), 3);
  // Echo's entries have empty params, so each success is a one-element array holding 0.
  EXPECT_EQ(int(results[0][0]), 0);
  EXPECT_EQ(std::string(results[1]["faultString"]),
            "infinite: an infinite or NaN double has no XML-RPC form");
  EXPECT_EQ(int(results[2][0]), 0);
  EXPECT_EQ(echo.calls, 2);
}

// Shapes that once cost time growing with the square of their size, and other malformed bodies.
std::string hostileBody(int shape) {
  // Repeated 20000 times, an unclosed shape makes any rescan from the start cost far more than one
  // pass.
  const std::size_t n = 20000;
  const std::string head = "<methodCall><methodName>echo</methodName><params>";
  switch (shape) {
    case 0:
      return head + repeat("<param><value><i4>1", n);
    case 1:
      return head + repeat("<param><value><string>abc", n);
    case 2:
      return head + repeat("<param><value><struct><member><name>a", n);
    case 3:
      return head + repeat("<param><value><struct><member><value>1</value></member>", n);
    case 4:
      return head + repeat("<param><value><![CDATA[x", n);
    case 5:
      return head + repeat("<param><value><i4 a='1'", n);
    case 6:
      return head + repeat("<param><value><array><data>", n);
    case 7:
      // 255 nested arrays, then 200000 spaces before a stray character the reader must reach and
      // refuse.
      return head + "<param>" + repeat("<value><array><data>", 255) + std::string(200000, ' ') +
             "x";
    case 8:
      // Each full reference is followed by one cut off after "&#".
      return head + repeat("<param><value>&#x1F600;&#", n);
    case 9:
      // A double with over 200000 digits must be refused or read without a long stall.
      return head + "<param><value><double>1" + std::string(200000, '0') +
             "</double></value></param></params>";
    case 10:
      return head + repeat("<param><value><array><data><value><struct><member><name>", n);
    case 11:
      // Without the head: the request is nothing but repeated openings of the method name.
      return repeat("<methodCall><methodName>", n);
    case 12:
      return "";
    default:
      // Shape 13 and above: strings made of empty CDATA sections, the last one never closed.
      return head + repeat("<param><value><string><![CDATA[]]><![CDATA[", n);
  }
}

class HostileBodies : public ::testing::TestWithParam<int> {};

TEST_P(HostileBodies, AreAnswered) {
  XmlRpcServer server;
  Recorder echo(&server);
  const std::string body = hostileBody(GetParam());
  const std::string answer = server.executeRequest(body);
  EXPECT_NE(answer.find("<methodResponse>"), std::string::npos) << caseText(body);
  // The server's reply includes its HTTP status line, so each hostile body must still get a 200
  // with an XML-RPC response.
  EXPECT_NE(answer.find("200 OK"), std::string::npos);
}

// Range excludes its end, so shapes 0 to 13 run and 13 reaches the default case.
INSTANTIATE_TEST_SUITE_P(Shapes, HostileBodies, ::testing::Range(0, 14));

}  // namespace
