// xmlrpc-call's output: the text form (scalars bare at the top, the rest as JSON), the JSON form,
// and the one line of a fault.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "TestValues.h"
#include "call/CallOutput.h"

using XmlRpc::XmlRpcValue;
using xmlrpc_call::faultText;
using xmlrpc_call::resultText;

namespace {

TEST(CallOutputTest, PrintsEveryTypeInBothForms) {
  char raw[] = {'\0', '\1', '\xff', 'b'};
  const XmlRpcValue when = dateTime(2026, 3, 4, 5, 6, 7);
  const XmlRpcValue list = array({XmlRpcValue(true), XmlRpcValue("x"), when});
  const XmlRpcValue strct =
      record({{"b", emptyArray()}, {"a \"q\"", XmlRpcValue(1.0)}, {"c", XmlRpcValue(raw, 4)}});
  struct {
    XmlRpcValue value;
    std::string text, json;
  } cases[] = {
      {XmlRpcValue(true), "true", "true"},
      {XmlRpcValue(false), "false", "false"},
      {XmlRpcValue(-42), "-42", "-42"},
      {XmlRpcValue(2.5), "2.5", "2.5"},
      {XmlRpcValue(3.0), "3.0", "3.0"},
      {XmlRpcValue(0.1), "0.1", "0.1"},
      {XmlRpcValue(1.25e-10), "1.25e-10", "1.25e-10"},
      {XmlRpcValue(std::numeric_limits<double>::infinity()), "null", "null"},
      {XmlRpcValue("plain text"), "plain text", "\"plain text\""},
      {XmlRpcValue(""), "", "\"\""},
      {XmlRpcValue("line\nbreak \"q\" \\ \x01"), "line\nbreak \"q\" \\ \x01",
       "\"line\\nbreak \\\"q\\\" \\\\ \\u0001\""},
      {when, "2026-03-04T05:06:07", "\"2026-03-04T05:06:07\""},
      {XmlRpcValue(raw, 4), "AAH/Yg==", "\"AAH/Yg==\""},
      {list, "[true, \"x\", \"2026-03-04T05:06:07\"]", "[true, \"x\", \"2026-03-04T05:06:07\"]"},
      {strct, "{\"a \\\"q\\\"\": 1.0, \"b\": [], \"c\": \"AAH/Yg==\"}",
       "{\"a \\\"q\\\"\": 1.0, \"b\": [], \"c\": \"AAH/Yg==\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);  // not toXml: an infinite double has no XML-RPC form
    EXPECT_EQ(resultText(c.value, false), c.text);
    EXPECT_EQ(resultText(c.value, true), c.json);
  }
  // Long binary values stay on one line.
  std::string big(200, 'z');
  EXPECT_EQ(resultText(XmlRpcValue(&big[0], int(big.size())), false).find('\n'), std::string::npos);
}

TEST(CallOutputTest, AFaultIsOneLine) {
  XmlRpcValue fault;
  fault["faultCode"] = 7;
  fault["faultString"] = "bad thing";
  EXPECT_EQ(faultText(fault), "fault 7: bad thing");
  XmlRpcValue odd;
  odd["faultCode"] = "seven";
  EXPECT_EQ(faultText(odd), "fault 0: ");
  EXPECT_EQ(faultText(XmlRpcValue(3)), "fault 0: ");
}

}  // namespace
