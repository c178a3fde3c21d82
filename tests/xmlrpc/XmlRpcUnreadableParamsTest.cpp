// Tests of requests holding what the server cannot read: no method ever runs without one of its
// parameters; the fault names the parameter, and within system.multicall only its entry fails.
#include <gtest/gtest.h>

#include <string>

#include <tarnwick/XmlRpc.h>
#include "CaseText.h"

using namespace XmlRpc;

namespace {

// Counts its calls and answers how many params it got.
class Counter : public XmlRpcServerMethod {
public:
  explicit Counter(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    ++calls;
    result = params.valid() ? params.size() : 0;
  }
  int calls = 0;
};

std::string call(const std::string& method, const std::string& params) {
  return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" +
         params + "</params></methodCall>";
}

std::string param(const std::string& value) { return "<param>" + value + "</param>"; }

// The fault value of an answer; invalid when the answer is not a fault.
XmlRpcValue faultOf(const std::string& answer) {
  XmlRpcValue fault;
  const std::size_t at = answer.find("<fault>");
  int offset = static_cast<int>(at + 7);
  if (at == std::string::npos || !fault.fromXml(answer, &offset)) fault.clear();
  return fault;
}

const std::string kOne = "<value><i4>1</i4></value>";

struct UnreadableCase {
  std::string params;
  int position;  // of the parameter the fault names
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << caseText(c.params); }

class UnreadableParams : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableParams, GetAFaultNamingThePosition) {
  XmlRpcServer server;
  Counter echo(&server);
  const std::string answer = server.executeRequest(call("echo", GetParam().params));
  EXPECT_EQ(echo.calls, 0) << answer;
  XmlRpcValue fault = faultOf(answer);
  ASSERT_TRUE(fault.valid()) << answer;
  EXPECT_EQ(int(fault["faultCode"]), -32602);
  EXPECT_EQ(std::string(fault["faultString"]),
            "echo: parameter " + std::to_string(GetParam().position) + " cannot be read");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UnreadableParams,
    ::testing::Values(
        // As peers in other languages write them.
        UnreadableCase{param(kOne) + param("<value><dateTime.iso8601>20070315T102030"
                                           "</dateTime.iso8601></value>"),
                       2},
        UnreadableCase{param("<value><i4>abc</i4></value>"), 1},
        UnreadableCase{param(kOne) + param("<value><nil/></value>"), 2},
        UnreadableCase{param("<value><i8>5</i8></value>") + param(kOne), 1},
        // Other values without a reading.
        UnreadableCase{param("<value><boolean>yes</boolean></value>"), 1},
        UnreadableCase{param(kOne) + param(kOne) + param("<value><double>1e999</double></value>"),
                       3},
        UnreadableCase{param("<value><dateTime.iso8601>2007-03-15T10:20:30</dateTime.iso8601>"
                             "</value>"),
                       1},
        // Deep inside an array or a struct: the parameter holding it is named.
        UnreadableCase{param(kOne) +
                           param("<value><array><data>" + kOne +
                                 "<value><array><data><value><i4>x</i4></value>"
                                 "</data></array></value></data></array></value>") +
                           param(kOne),
                       2},
        UnreadableCase{param("<value><struct><member><name>a</name><value><nil/></value>"
                             "</member></struct></value>"),
                       1},
        UnreadableCase{param("<value><array><data>" + kOne + "<value><array><data>"), 1},
        // A param without its value, with two values, or with something else after it.
        UnreadableCase{param(kOne) + "<param></param>", 2}, UnreadableCase{param(kOne + kOne), 1},
        UnreadableCase{param(kOne) + "<value><i4>2</i4></value>", 2},
        UnreadableCase{param(kOne) + "<param><value><i4>2</i4></value>", 2}));

TEST(UnreadableParams, ReadableParamsStillRun) {
  XmlRpcServer server;
  Counter echo(&server);
  const std::string answer = server.executeRequest(
      call("echo", param(kOne) + "\r\n" + param("<value><array><data/></array></value>") + "\n"));
  EXPECT_EQ(echo.calls, 1);
  EXPECT_NE(answer.find("<value><i4>2</i4></value>"), std::string::npos) << answer;
}

// One entry of a multicall as the request writes it.
std::string entry(const std::string& method, const std::string& params) {
  return "<value><struct><member><name>methodName</name><value>" + method +
         "</value></member><member><name>params</name><value><array><data>" + params +
         "</data></array></value></member></struct></value>";
}

TEST(UnreadableParams, OnlyTheirMulticallEntryFails) {
  XmlRpcServer server;
  Counter echo(&server);
  const std::string entries =
      entry("echo", kOne) + entry("echo", kOne + "<value><i4>x</i4></value>") +
      // The entry itself cannot be read: its method name is no string.
      "<value><struct><member><name>methodName</name><value><i4>y</i4></value></member>"
      "</struct></value>" +
      entry("system.multicall", "<value><array><data>" + entry("echo", "<value><nil/></value>") +
                                    entry("echo", "") + "</data></array></value>") +
      entry("echo", kOne + kOne);
  const std::string answer = server.executeRequest(call(
      "system.multicall", param("<value><array><data>" + entries + "</data></array></value>")));
  EXPECT_EQ(echo.calls, 3) << answer;

  XmlRpcValue results;
  int offset = static_cast<int>(answer.find("<param>")) + 7;
  ASSERT_TRUE(results.fromXml(answer, &offset)) << answer;
  ASSERT_EQ(results.size(), 5);
  EXPECT_EQ(int(results[0][0]), 1);
  EXPECT_EQ(int(results[1]["faultCode"]), -32602);
  EXPECT_EQ(std::string(results[1]["faultString"]), "echo: parameter 2 cannot be read");
  EXPECT_EQ(int(results[2]["faultCode"]), -32602);
  EXPECT_EQ(std::string(results[2]["faultString"]), "system.multicall: entry 3 cannot be read");
  // A nested multicall answers each of its own entries.
  EXPECT_EQ(std::string(results[3][0][0]["faultString"]), "echo: parameter 1 cannot be read");
  EXPECT_EQ(int(results[3][0][1][0]), 0);
  EXPECT_EQ(int(results[4][0]), 2);
}

TEST(UnreadableParams, AMulticallWhoseListCannotBeReadFailsWhole) {
  XmlRpcServer server;
  Counter echo(&server);
  const std::string answer = server.executeRequest(call(
      "system.multicall", param("<value><array><data>" + entry("echo", kOne) + "<value><i4>x")));
  EXPECT_EQ(echo.calls, 0);
  XmlRpcValue fault = faultOf(answer);
  ASSERT_TRUE(fault.valid()) << answer;
  EXPECT_EQ(std::string(fault["faultString"]), "system.multicall: parameter 1 cannot be read");
}

// The same document read by a client: a part it cannot read fails the whole answer.
TEST(UnreadableParams, AValueWithAnUnreadablePartIsRefusedWhole) {
  XmlRpcValue v(7);
  const std::string xml =
      "<value><array><data>" + kOne + "<value><nil/></value>" + kOne + "</data></array></value>";
  int offset = 0;
  EXPECT_FALSE(v.fromXml(xml, &offset));
  EXPECT_FALSE(v.valid());
  EXPECT_EQ(offset, 0);
}

}  // namespace
