// Typing of xmlrpc-call's arguments: by look, by prefix and in JSON, and the refusals that keep
// a mistyped argument from being sent as something else.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "TestValues.h"
#include "call/CallArgument.h"
#include "call/CallJson.h"

using XmlRpc::XmlRpcValue;
using xmlrpc_call::parseArgument;

namespace {

XmlRpcValue arrayOf(const char* text) {
  XmlRpcValue v;
  v[0] = text;
  return v;
}

XmlRpcValue nested() {
  XmlRpcValue v;
  v[0] = 1;
  v[1] = "a";
  v[2]["k"] = 2.5;
  v[2]["list"] = emptyArray();
  v[2]["none"] = emptyStruct();
  v[3] = false;
  v[4] = -0.5;
  return v;
}

TEST(CallArgumentTest, TypesEveryForm) {
  struct {
    std::string text;
    XmlRpcValue value;
  } cases[] = {
      // by look
      {"42", XmlRpcValue(42)},
      {"-7", XmlRpcValue(-7)},
      {"+3", XmlRpcValue(3)},
      {"2147483647", XmlRpcValue(INT_MAX)},
      {"-2147483648", XmlRpcValue(INT_MIN)},
      {"2147483648", XmlRpcValue(2147483648.0)},
      {"1.5", XmlRpcValue(1.5)},
      {"-1e3", XmlRpcValue(-1000.0)},
      {".5", XmlRpcValue(0.5)},
      {"true", XmlRpcValue(true)},
      {"false", XmlRpcValue(false)},
      {"word", XmlRpcValue("word")},
      {"", XmlRpcValue("")},
      {"True", XmlRpcValue("True")},
      {"0x10", XmlRpcValue("0x10")},
      {"inf", XmlRpcValue("inf")},
      {"nan", XmlRpcValue("nan")},
      {"1e999", XmlRpcValue("1e999")},
      {"12abc", XmlRpcValue("12abc")},
      {"a:b", XmlRpcValue("a:b")},
      {"http://x", XmlRpcValue("http://x")},
      {"-", XmlRpcValue("-")},
      // by prefix
      {"string:42", XmlRpcValue("42")},
      {"string:true", XmlRpcValue("true")},
      {"string:[1", XmlRpcValue("[1")},
      {"string:", XmlRpcValue("")},
      {"string:int:1", XmlRpcValue("int:1")},
      {"int:-12", XmlRpcValue(-12)},
      {"double:2", XmlRpcValue(2.0)},
      {"double:-0.25", XmlRpcValue(-0.25)},
      {"bool:true", XmlRpcValue(true)},
      {"bool:false", XmlRpcValue(false)},
      {"bool:1", XmlRpcValue(true)},
      {"bool:0", XmlRpcValue(false)},
      {"base64:aGVsbG8=", binary("hello")},
      {"base64:AAH/Yg==", binary(std::string("\0\1\xff"
                                             "b",
                                             4))},
      {"base64:YWJj", binary("abc")},
      {"base64:", binary("")},
      {"date:2026-03-14T10:20:30", dateTime(2026, 3, 14, 10, 20, 30)},
      {"date:20070415T00:00:59", dateTime(2007, 4, 15, 0, 0, 59)},
      // JSON
      {"[]", emptyArray()},
      {"{}", emptyStruct()},
      {"[1, \"a\", {\"k\": 2.5, \"list\": [], \"none\": {}}, false, -0.5]", nested()},
      {"[1,\"a\",{\"none\":{},\"list\":[ ],\"k\":2.5},false,-5e-1]", nested()},
      {"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", arrayOf("\"\\/\b\f\n\r\t")},
      {"[\"\\u00e9\\u20ac\\ud83d\\ude00\"]", arrayOf("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")},
      // a leading blank is no JSON
      {" [1]", XmlRpcValue(" [1]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlRpcValue value;
    std::string error;
    ASSERT_TRUE(parseArgument(c.text, value, error)) << error;
    EXPECT_EQ(value.getType(), c.value.getType());
    EXPECT_EQ(value, c.value) << value.toXml();
  }
}

TEST(CallArgumentTest, RefusesWhatDoesNotFitItsType) {
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"int:", "int: needs a value after the prefix"},
      {"double:", "double: needs a value after the prefix"},
      {"bool:", "bool: needs a value after the prefix"},
      {"date:", "date: needs a value after the prefix"},
      {"int:2147483648",
       "int: expects a whole number from -2147483648 to 2147483647, not '2147483648'"},
      {"int:1.0", "int: expects a whole number from -2147483648 to 2147483647, not '1.0'"},
      {"int: 1", "int: expects a whole number from -2147483648 to 2147483647, not ' 1'"},
      {"double:nan", "double: expects a finite decimal number, not 'nan'"},
      {"double:1e999", "double: expects a finite decimal number, not '1e999'"},
      {"double:0x1p3", "double: expects a finite decimal number, not '0x1p3'"},
      {"bool:yes", "bool: expects true, false, 1 or 0, not 'yes'"},
      {"base64:abc", "base64: expects base64 text, not 'abc'"},
      {"base64:ab=c", "base64: expects base64 text, not 'ab=c'"},
      {"base64:a===", "base64: expects base64 text, not 'a==='"},
      {"base64:ab c", "base64: expects base64 text, not 'ab c'"},
      {"date:2026-13-01T00:00:00",
       "date: expects YYYY-MM-DDTHH:MM:SS or YYYYMMDDTHH:MM:SS, not '2026-13-01T00:00:00'"},
      {"date:2026-03-14 10:20:30",
       "date: expects YYYY-MM-DDTHH:MM:SS or YYYYMMDDTHH:MM:SS, not '2026-03-14 10:20:30'"},
      {"date:2026-03-14",
       "date: expects YYYY-MM-DDTHH:MM:SS or YYYYMMDDTHH:MM:SS, not '2026-03-14'"},
      {"[1, 2", "bad JSON at character 6: expected ',' or ']' in an array"},
      {"[1, [2]", "bad JSON at character 8: expected ',' or ']' in an array"},
      {"{\"a\": 1", "bad JSON at character 8: expected ',' or '}' in an object"},
      {"[1, 2]]", "bad JSON at character 7: unexpected text after the JSON value"},
      {"{\"a\": 1}}", "bad JSON at character 9: unexpected text after the JSON value"},
      {"[1,]", "bad JSON at character 4: expected a value"},
      {"[", "bad JSON at character 2: the text ends where a value should be"},
      {"[\"abc]", "bad JSON at character 7: a string is not closed"},
      {"{a: 1}", "bad JSON at character 2: expected a member name in quotes"},
      {"{\"a\" 1}", "bad JSON at character 6: expected ':' after a member name"},
      {"{\"a\": 1, \"a\": 2}", "bad JSON at character 10: the member \"a\" is named twice"},
      {"[null]", "bad JSON at character 2: null has no XML-RPC form"},
      {"[nope]", "bad JSON at character 2: expected a value"},
      {"[\"\\x\"]", "bad JSON at character 4: unknown escape \\x"},
      {"[\"\\u12\"]", "bad JSON at character 8: a \\u escape needs four hex digits"},
      {"[\"\\ud800\"]", "bad JSON at character 9: a lone surrogate in a \\u escape"},
      {"[\"\\udc00\"]", "bad JSON at character 9: a lone surrogate in a \\u escape"},
      {"[\"a\tb\"]", "bad JSON at character 4: a control character inside a string"},
      {std::string(300, '[') + std::string(300, ']'),
       "bad JSON at character 257: nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlRpcValue value("untouched");
    std::string error;
    EXPECT_FALSE(parseArgument(c.text, value, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(value, XmlRpcValue("untouched"));
  }
}

// Whatever the writer prints, the reader reads back as the same value.
TEST(CallArgumentTest, JsonReadsBackWhatItWrites) {
  XmlRpcValue v = nested();
  v[5] = "quote \" backslash \\ newline \n tab \t bell \x07 caf\xc3\xa9";
  v[6] = 0.1;
  v[7] = 1.25e-10;
  v[8] = 123456789.0;
  v[9][0][0][0] = INT_MIN;
  v[10]["weird \"name\"\n"] = true;
  XmlRpcValue back;
  std::string error;
  ASSERT_TRUE(xmlrpc_call::readJson(xmlrpc_call::writeJson(v), back, error)) << error;
  EXPECT_EQ(back, v) << xmlrpc_call::writeJson(back);
}

}  // namespace
