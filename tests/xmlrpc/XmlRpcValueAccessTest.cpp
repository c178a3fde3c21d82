// Tests of XmlRpcValue in memory: construction, typed access, arrays and structs, misuse,
// copies, equality and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include <tarnwick/XmlRpc.h>
#include "TestValues.h"

using namespace XmlRpc;

namespace {

// Runs f, which must throw an XmlRpcException with this message and code -1.
void expectFault(const std::function<void()>& f, const std::string& message) {
  // If f returns normally, ADD_FAILURE records a failure naming the expected message. An exception
  // of another type is not caught here, so gtest reports it as an uncaught exception in the test.
  try {
    f();
    ADD_FAILURE() << "no exception, expected \"" << message << "\"";
  } catch (const XmlRpcException& e) {
    EXPECT_EQ(e.getMessage(), message);
    EXPECT_EQ(e.getCode(), -1);
  }
}

// Renders a value with operator<<, the text form checked in TextForm; Equality uses it to show
// both sides when a row fails.
std::string textOf(const XmlRpcValue& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// A code given to the constructor is kept as is; without one the code is -1, the code every fault
// in these tests carries.
TEST(XmlRpcException, CarriesMessageAndCode) {
  const XmlRpcException e("no such method", 7);
  EXPECT_EQ(e.getMessage(), "no such method");
  EXPECT_EQ(e.getCode(), 7);
  EXPECT_EQ(XmlRpcException("x").getCode(), -1);
}

// valid() is false only for TypeInvalid. The base64 value is built from a pointer and a length, so
// its middle NUL byte is kept as one of its 3 bytes.
TEST(XmlRpcValueAccess, ConstructorsGiveTheirType) {
  struct tm t = timeFields(2007, 3, 15, 10, 20, 30);
  char bytes[] = {'a', '\0', 'b'};
  const struct {
    XmlRpcValue value;
    XmlRpcValue::Type type;
  } cases[] = {
      {XmlRpcValue(), XmlRpcValue::TypeInvalid},
      {XmlRpcValue(true), XmlRpcValue::TypeBoolean},
      {XmlRpcValue(-4), XmlRpcValue::TypeInt},
      {XmlRpcValue(2.5), XmlRpcValue::TypeDouble},
      {XmlRpcValue(std::string("s")), XmlRpcValue::TypeString},
      {XmlRpcValue("s"), XmlRpcValue::TypeString},
      {XmlRpcValue(&t), XmlRpcValue::TypeDateTime},
      {XmlRpcValue(bytes, 3), XmlRpcValue::TypeBase64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.getType(), c.type);
    EXPECT_EQ(c.value.valid(), c.type != XmlRpcValue::TypeInvalid);
  }

  XmlRpcValue bin(bytes, 3);
  EXPECT_EQ(static_cast<XmlRpcValue::BinaryData&>(bin), XmlRpcValue::BinaryData(bytes, bytes + 3));
  XmlRpcValue time(&t);
  t.tm_mday = 1;  // the value holds its own copy
  EXPECT_EQ(static_cast<struct tm&>(time).tm_mday, 15);
  EXPECT_EQ(static_cast<struct tm&>(time).tm_mon, 3);
}

// A typed reference taken from an invalid value gives it that type, with zero as the value. Once
// it is typed, a reference of another type throws "type error" and leaves the value as it was: v
// becomes int 0, is set to 42, and is still 42 after the string access fails.
TEST(XmlRpcValueAccess, TypedAccessTypesAnInvalidValueAndThenGuardsIt) {
  XmlRpcValue v;
  int& i = v;
  EXPECT_EQ(i, 0);
  EXPECT_EQ(v.getType(), XmlRpcValue::TypeInt);
  i = 42;
  EXPECT_EQ(static_cast<int&>(v), 42);
  expectFault([&] { static_cast<void>(static_cast<std::string&>(v)); }, "type error");
  EXPECT_EQ(static_cast<int&>(v), 42);  // unchanged by the failed access

  // Each fresh value takes its type from the first access: false, 0.0, an empty string, a zeroed
  // tm and empty binary data. After that, a second access of another type is refused.
  XmlRpcValue b, d, s, t, bin;
  EXPECT_FALSE(static_cast<bool&>(b));
  EXPECT_EQ(static_cast<double&>(d), 0.0);
  EXPECT_EQ(static_cast<std::string&>(s), "");
  EXPECT_EQ(static_cast<struct tm&>(t).tm_year, 0);
  EXPECT_TRUE(static_cast<XmlRpcValue::BinaryData&>(bin).empty());
  expectFault([&] { static_cast<void>(static_cast<double&>(b)); }, "type error");
  expectFault([&] { static_cast<void>(static_cast<XmlRpcValue::BinaryData&>(s)); }, "type error");
}

// Writing index 3 into an invalid value makes an array of 4, with elements 0 to 2 left invalid.
// The const operator[] does not grow the array: index 4 on a size of 4 throws. hasMember on an
// array gives false instead of throwing.
TEST(XmlRpcValueAccess, IndexingGrowsAnArray) {
  XmlRpcValue v;
  v[3] = 5;
  ASSERT_EQ(v.getType(), XmlRpcValue::TypeArray);
  EXPECT_EQ(v.size(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(v[i].valid());
  EXPECT_EQ(static_cast<int&>(v[3]), 5);

  const XmlRpcValue& cv = v;
  EXPECT_EQ(cv[3], XmlRpcValue(5));
  expectFault([&] { cv[4]; }, "range error: array index too large");
  EXPECT_FALSE(v.hasMember("x"));

  v.setSize(2);  // never shrinks
  EXPECT_EQ(v.size(), 4);
  // Growing from 4 to 6 adds elements; setSize only raises the size.
  v.setSize(6);
  EXPECT_EQ(v.size(), 6);
}

// A negative index or size throws and changes nothing: the invalid value stays invalid and the
// two-element array keeps its size of 2. The binary constructor refuses a length of -1 the same
// way.
TEST(XmlRpcValueAccess, NegativeIndexOrSizeIsRefusedAndChangesNothing) {
  XmlRpcValue invalid;
  expectFault([&] { invalid[-1]; }, "range error: negative array index");
  expectFault([&] { invalid.setSize(-2); }, "range error: negative size");
  EXPECT_FALSE(invalid.valid());

  XmlRpcValue array;
  array[1] = 1;
  const XmlRpcValue& constArray = array;
  expectFault([&] { array[-1] = 3; }, "range error: negative array index");
  expectFault([&] { constArray[-1]; }, "range error: negative array index");
  expectFault([&] { array.setSize(-1); }, "range error: negative size");
  expectFault([&] { XmlRpcValue bad(const_cast<char*>("abc"), -1); }, "range error: negative size");
  EXPECT_EQ(array.size(), 2);
}

// The message says which container was expected. The const operator[] on an invalid value throws
// instead of making it an array. After the failed calls, str and num still compare equal to their
// original values.
TEST(XmlRpcValueAccess, MisuseThrowsTypeErrors) {
  XmlRpcValue str("abc"), num(3), arr, rec;
  arr[0] = 1;
  rec["a"] = 1;
  expectFault([&] { str[0]; }, "type error: expected an array");
  expectFault([&] { str.setSize(1); }, "type error: expected an array");
  expectFault([&] { static_cast<const XmlRpcValue&>(num)[0]; }, "type error: expected an array");
  expectFault([&] { static_cast<const XmlRpcValue&>(XmlRpcValue())[0]; },
              "type error: expected an array");
  expectFault([&] { num["a"]; }, "type error: expected a struct");
  expectFault([&] { arr[std::string("a")]; }, "type error: expected a struct");
  expectFault([&] { static_cast<void>(static_cast<const XmlRpcValue::ValueStruct&>(arr)); },
              "type error: expected a struct");
  EXPECT_EQ(str, XmlRpcValue("abc"));
  EXPECT_EQ(num, XmlRpcValue(3));
}

// size counts string characters, binary bytes, array elements and struct members. Assigning "a"
// twice still leaves 2 members. Invalid values and every scalar type other than string throw "type
// error".
TEST(XmlRpcValueAccess, SizeCountsBytesElementsAndMembers) {
  char bytes[5] = {};
  XmlRpcValue arr, rec;
  arr[2] = 0;
  rec["a"] = 1;
  rec["b"] = 2;
  rec["a"] = 3;
  EXPECT_EQ(XmlRpcValue("abcd").size(), 4);
  EXPECT_EQ(XmlRpcValue(bytes, 5).size(), 5);
  EXPECT_EQ(arr.size(), 3);
  EXPECT_EQ(rec.size(), 2);
  struct tm t = {};
  for (const XmlRpcValue& v :
       {XmlRpcValue(), XmlRpcValue(true), XmlRpcValue(1), XmlRpcValue(1.0), XmlRpcValue(&t)}) {
    expectFault([&] { v.size(); }, "type error");
  }
}

// Member "a" comes first though it was added after "b". Taking a ValueStruct reference from an
// invalid value turns it into an empty struct.
TEST(XmlRpcValueAccess, StructMembers) {
  XmlRpcValue v;
  v["b"] = 2;
  v[std::string("a")] = "x";
  EXPECT_TRUE(v.hasMember("a"));
  EXPECT_FALSE(v.hasMember("c"));
  EXPECT_FALSE(XmlRpcValue("a").hasMember("a"));
  const XmlRpcValue::ValueStruct& members = v;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members.begin()->first, "a");  // ordered by name
  XmlRpcValue fresh;
  const XmlRpcValue::ValueStruct& none = fresh;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(fresh.getType(), XmlRpcValue::TypeStruct);
}

// Each assignment replaces both the type and the content; clear() makes the value invalid again.
TEST(XmlRpcValueAccess, AssignmentsReplaceTheValue) {
  XmlRpcValue v("text");
  v = 3;
  EXPECT_EQ(v, XmlRpcValue(3));
  v = 2.5;
  EXPECT_EQ(v, XmlRpcValue(2.5));
  v = "s";
  EXPECT_EQ(v, XmlRpcValue("s"));
  v = true;  // a boolean, not the int 1
  EXPECT_EQ(v.getType(), XmlRpcValue::TypeBoolean);
  v.clear();
  EXPECT_FALSE(v.valid());
}

// Changing the copy's nested array leaves the source's nested array as it was. After a move, in
// either construction or assignment, the moved-from value is invalid.
TEST(XmlRpcValueAccess, CopiesAreDeepAndMovesEmptyTheSource) {
  XmlRpcValue a;
  a["list"][0] = "x";
  a["list"][1] = 2;
  XmlRpcValue b(a);
  b["list"][0] = "changed";
  EXPECT_EQ(static_cast<std::string&>(a["list"][0]), "x");

  XmlRpcValue c;
  c = a;
  EXPECT_EQ(c, a);
  XmlRpcValue& same = c;
  c = same;  // self-assignment keeps the value
  EXPECT_EQ(c, a);

  XmlRpcValue d(std::move(c));
  EXPECT_EQ(d, a);
  EXPECT_FALSE(c.valid());
  c = std::move(d);
  EXPECT_EQ(c, a);
  EXPECT_FALSE(d.valid());
}

// Null pointers throw in every constructor that takes one, and a failed assignment keeps the old
// value of 3. A null binary pointer with a length of 0 is accepted and gives empty data.
TEST(XmlRpcValueAccess, NullPointersAreRefused) {
  expectFault([] { XmlRpcValue v(static_cast<const char*>(nullptr)); }, "type error: null string");
  expectFault([] { XmlRpcValue v(static_cast<struct tm*>(nullptr)); },
              "type error: null date-time");
  expectFault([] { XmlRpcValue v(nullptr, 3); }, "type error: null binary data");
  XmlRpcValue v(3);
  expectFault([&] { v = static_cast<const char*>(nullptr); }, "type error: null string");
  EXPECT_EQ(v, XmlRpcValue(3));
  EXPECT_EQ(XmlRpcValue(nullptr, 0).size(), 0);
}

// Values of different types are never equal, so 1, 1.0 and true all differ. NaN is unequal to
// itself, as doubles compare. Date-times differing only in tm_wday are equal. One-member structs
// with different names but equal values compare equal, while a different value or a different type
// makes them unequal.
TEST(XmlRpcValueAccess, Equality) {
  struct tm t1 = timeFields(2007, 3, 15, 10, 20, 30);
  struct tm t2 = timeFields(2007, 3, 16, 10, 20, 30);
  struct tm t3 = t1;
  t3.tm_wday = 4;  // only the six written fields count
  const double nan = std::numeric_limits<double>::quiet_NaN();
  XmlRpcValue structA, structB, structC, arr1, arr2;
  structA["a"] = 1;
  structB["b"] = 1;  // other name, same value: equal
  structC["a"] = 2;
  arr1[0] = 1;
  arr2[0] = 1;
  arr2[1] = 2;
  char ab[] = "ab", ac[] = "ac";

  const struct {
    XmlRpcValue a, b;
    bool equal;
  } cases[] = {
      {XmlRpcValue(), XmlRpcValue(), true},
      {XmlRpcValue(1), XmlRpcValue(1.0), false},
      {XmlRpcValue(1), XmlRpcValue(true), false},
      {XmlRpcValue(true), XmlRpcValue(true), true},
      {XmlRpcValue(0.5), XmlRpcValue(0.5), true},
      {XmlRpcValue(nan), XmlRpcValue(nan), false},
      {XmlRpcValue("a"), XmlRpcValue("a"), true},
      {XmlRpcValue("a"), XmlRpcValue("b"), false},
      {XmlRpcValue(&t1), XmlRpcValue(&t2), false},
      {XmlRpcValue(&t1), XmlRpcValue(&t3), true},
      {XmlRpcValue(ab, 2), XmlRpcValue(ab, 2), true},
      {XmlRpcValue(ab, 2), XmlRpcValue(ac, 2), false},
      {XmlRpcValue(ab, 2), XmlRpcValue(ab, 1), false},
      {arr1, arr1, true},
      {arr1, arr2, false},
      {structA, structB, true},
      {structA, structC, false},
      {structA, arr1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << textOf(c.a) << " vs " << textOf(c.b);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

// Booleans print as 1, and strings print raw, without entities. The year is padded with spaces to
// 4 characters, so year 7 gives "   70305...". 54 bytes give 72 base64 characters and a newline.
// Arrays print as {a,b}, structs as [name:value,...] sorted by name, and an invalid element prints
// nothing, so nested gives "[k:{2.5,}]".
TEST(XmlRpcValueAccess, TextForm) {
  XmlRpcValue arr, rec, nested;
  arr[0] = 1;
  arr[1] = "x";
  rec["b"] = true;
  rec["a"] = 1;
  nested["k"][0] = 2.5;
  nested["k"][1] = XmlRpcValue();
  struct tm t = timeFields(2007, 3, 5, 1, 2, 3);
  struct tm early = timeFields(7, 3, 5, 1, 2, 3);
  const std::string bytes54(54, 'x');
  std::string line72;
  for (int i = 0; i < 18; ++i) line72 += "eHh4";  // base64 of "xxx"
  char bytes[] = "abc";
  const struct {
    XmlRpcValue value;
    std::string text;
  } cases[] = {
      {XmlRpcValue(), ""},
      {XmlRpcValue(true), "1"},
      {XmlRpcValue(-7), "-7"},
      {XmlRpcValue(2.5), "2.5"},
      {XmlRpcValue("a<&b"), "a<&b"},
      {XmlRpcValue(&t), "20070305T01:02:03"},
      {XmlRpcValue(&early), "   70305T01:02:03"},
      {XmlRpcValue(bytes, 3), "YWJj"},
      {XmlRpcValue(const_cast<char*>(bytes54.data()), 54), line72 + "\n"},
      {arr, "{1,x}"},
      {rec, "[a:1,b:1]"},
      {nested, "[k:{2.5,}]"},
  };
  for (const auto& c : cases) EXPECT_EQ(textOf(c.value), c.text);

  // write() uses the stream's own flags: with boolalpha set, false is written as "false" rather
  // than 0.
  std::ostringstream os;
  os << std::boolalpha;
  XmlRpcValue(false).write(os);
  EXPECT_EQ(os.str(), "false");
}

}  // namespace
