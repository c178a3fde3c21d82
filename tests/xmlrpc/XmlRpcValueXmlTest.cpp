// Tests of XmlRpcValue's XML form: parsing every type and its edge cases, writing, round trips,
// the nesting limit, truncated documents and the double format.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "CaseText.h"
#include "TestValues.h"

using namespace XmlRpc;

namespace {

// Wraps inner in depth copies of open and close; depth 2 gives open, open, inner, close, close.
std::string nested(const std::string& open, const std::string& close, int depth,
                   const std::string& inner) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += open;
  xml += inner;
  for (int i = 0; i < depth; ++i) xml += close;
  return xml;
}

// A value of every type, nested, for round trips and truncation.
XmlRpcValue everyType() {
  // The int is INT_MIN, written as -2147483647 - 1 because 2147483648 does not fit in an int. The
  // string holds every character that needs an entity plus whitespace and a high byte. The 63-byte
  // binary encodes to 84 base64 characters, more than one 72-character line. The containers
  // include empty ones, and one member name needs entities.
  return record({
      {"bool", XmlRpcValue(true)},
      {"int", XmlRpcValue(-2147483647 - 1)},
      {"double", XmlRpcValue(-0.25)},
      {"string", XmlRpcValue(" a<b>&'c\" \r\n\t\xE9 ")},
      {"empty", XmlRpcValue("")},
      {"when", dateTime(1999, 12, 31, 23, 59, 58)},
      {"bytes", binary(std::string("\0\x01\xFF", 3) + std::string(60, 'z'))},
      {"list", array({XmlRpcValue(0), array({}), record({}),
                      array({XmlRpcValue("x"), XmlRpcValue(false)})})},
      {"odd name <&>", record({{"k", array({dateTime(2000, 1, 2, 3, 4, 5), binary("")})}})},
  });
}

// One row of the parse table: the input, whether fromXml should succeed, the value expected, and
// where the cursor should start and end.
struct ParseCase {
  std::string xml;
  bool ok;
  XmlRpcValue expected;
  int offsetAfter = -1;  // -1: the end of the text
  int offsetBefore = 0;
};

// A failing row: the cursor must end where it started.
ParseCase fails(const std::string& xml, int offsetBefore = 0) {
  return ParseCase{xml, false, XmlRpcValue(), offsetBefore, offsetBefore};
}

// A succeeding row that starts at 0 and by default must consume the whole text.
ParseCase gives(const std::string& xml, const XmlRpcValue& v, int offsetAfter = -1) {
  return ParseCase{xml, true, v, offsetAfter, 0};
}

void PrintTo(const ParseCase& c, std::ostream* os) { *os << caseText(c.xml); }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Starting from a string shows that fromXml replaces old content, and that failure leaves the
// value invalid rather than keeping the old string. The toXml comparison also catches differences
// in member names, which == does not check.
TEST_P(ParseTable, ValueAndCursor) {
  const ParseCase& c = GetParam();
  XmlRpcValue v("previous content");
  int offset = c.offsetBefore;
  ASSERT_EQ(v.fromXml(c.xml, &offset), c.ok);
  EXPECT_EQ(offset, c.offsetAfter < 0 ? static_cast<int>(c.xml.size()) : c.offsetAfter);
  if (!c.ok) {
    EXPECT_FALSE(v.valid());
    return;
  }
  EXPECT_EQ(v.getType(), c.expected.getType());
  EXPECT_TRUE(v == c.expected);
  EXPECT_EQ(v.toXml(), c.expected.toXml());  // names and exact contents too
}

const char kWhen[] = "<value><dateTime.iso8601>20070315T10:20:30</dateTime.iso8601></value>";
const char kOne[] = "<value><i4>1</i4></value>";
// An i4 whose text has no digits, which the parser refuses; it is used below to fail whole
// containers.
const char kBad[] = "<value><i4>x</i4></value>";
const char kStructInArray[] =
    "<value><array><data><value><struct><member><name>a</name><value><nil/></value>"
    "</member></struct></value></data></array></value>";

// Integers are read with leading whitespace and a sign allowed and trailing characters ignored,
// and out-of-range values are clamped, to INT_MAX or INT_MIN. Type tags are case-sensitive, and
// attributes on them are ignored. In the whitespace row the cursor stops at 33, after "</value>"
// and before the final newline. Booleans must be 0 or 1. For "xx" plus the 25-byte kOne started at
// 2, the cursor ends at 27.
INSTANTIATE_TEST_SUITE_P(
    Scalars, ParseTable,
    ::testing::Values(
        gives("<value><i4> -12</i4></value>", XmlRpcValue(-12)),
        gives("<value><int>7</int></value>", XmlRpcValue(7)),
        gives("<value><i4>+5</i4></value>", XmlRpcValue(5)),
        gives("<value><i4>12abc</i4></value>", XmlRpcValue(12)),
        gives("<value><i4>99999999999</i4></value>", XmlRpcValue(INT_MAX)),
        gives("<value><i4>-99999999999999999999999</i4></value>", XmlRpcValue(INT_MIN)),
        gives("<value><i4 kind='small'>3</i4></value>", XmlRpcValue(3)),
        gives("  \n <value>\n  <i4>4</i4>\n</value>\n", XmlRpcValue(4), 33),
        fails("<value><i4>x</i4></value>"), fails("<value><i4>-</i4></value>"),
        fails("<value><i4></i4></value>"), fails("<value><I4>1</I4></value>"),
        gives("<value><boolean>1</boolean></value>", XmlRpcValue(true)),
        gives("<value><boolean>0</boolean></value>", XmlRpcValue(false)),
        gives("<value><boolean> 1</boolean></value>", XmlRpcValue(true)),
        fails("<value><boolean>2</boolean></value>"), fails("<value><boolean>-1</boolean></value>"),
        fails("<value><boolean>4294967297</boolean></value>"),
        fails("<value><boolean>true</boolean></value>"),
        gives("<value><double>1.5</double></value>", XmlRpcValue(1.5)),
        gives("<value><double> -2e3</double></value>", XmlRpcValue(-2000.0)),
        fails("<value><double></double></value>"), fails("<value><double>x</double></value>"),
        // Infinity and NaN have no XML-RPC form, however they are written.
        fails("<value><double>1e999</double></value>"),
        fails("<value><double>-1e400</double></value>"),
        fails("<value><double>inf</double></value>"), fails("<value><double>nan</double></value>"),
        fails("<value><double>-NaN</double></value>"),
        gives("<value><double>1e-400</double></value>", XmlRpcValue(0.0)),
        gives(kWhen, dateTime(2007, 3, 15, 10, 20, 30)),
        fails("<value><dateTime.iso8601>2007-03-15T10:20:30</dateTime.iso8601></value>"),
        fails("<value><dateTime.iso8601>20070315T10:20</dateTime.iso8601></value>"),
        fails("<value><dateTime.iso8601>20070315T10:20:30"),
        gives("<value><base64>YWJj</base64></value>", binary("abc")),
        gives("<value><base64>\r\nYW\r\nJj\r\n</base64></value>", binary("abc")),
        gives("<value><base64>YWJ</base64></value>", binary("")),
        gives("<value><base64></base64></value>", binary("")), fails("<value><base64>YWJj"),
        fails("<value><nil/></value>"), fails("<value><value>1</value></value>"),
        fails("<i4>1</i4>"), fails(""), fails("   "),
        // Cursor not at 0: it moves from there on success and goes back there on failure.
        ParseCase{"xx<value><i4>1</i4></value>yy", true, XmlRpcValue(1), 27, 2},
        fails("xx<value><i4>x</i4></value>", 2),
        // No closing </value>: the value stands, the cursor stays after what was read.
        gives("<value><i4>1", XmlRpcValue(1), 12)));

// Text directly inside value is a string. Only the five named entities are decoded, and whitespace
// is kept as written, except before a string tag. A string without its closing tag fails.
INSTANTIATE_TEST_SUITE_P(
    Strings, ParseTable,
    ::testing::Values(gives("<value>a&amp;b</value>", XmlRpcValue("a&b")),
                      gives("<value><string>a&amp;b</string></value>", XmlRpcValue("a&b")),
                      gives("<value><string>&lt;&#65;&nbsp;</string></value>",
                            XmlRpcValue("<A&nbsp;")),
                      gives("<value></value>", XmlRpcValue("")),
                      gives("<value>  </value>", XmlRpcValue("  ")),
                      gives("<value>  text </value>", XmlRpcValue("  text ")),
                      gives("<value><string></string></value>", XmlRpcValue("")),
                      gives("<value> <string>x</string></value>", XmlRpcValue("x")),
                      fails("<value>abc"), fails("<value><string>abc"), fails("<value>")));

// An array needs its data element. Elements may be untyped strings or any other type, and
// whitespace between tags is skipped.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ParseTable,
    ::testing::Values(
        gives("<value><array><data></data></array></value>", array({})),
        gives("<value><array><data>" + std::string(kOne) + "<value>x</value>" + kWhen +
                  "</data></array></value>",
              array({XmlRpcValue(1), XmlRpcValue("x"), dateTime(2007, 3, 15, 10, 20, 30)})),
        gives("<value><array>\n <data>\n  " + std::string(kOne) + "\n </data>\n</array>\n</value>",
              array({XmlRpcValue(1)})),
        fails("<value><array></array></value>"),
        fails("<value><array><value><i4>1</i4></value></array></value>"),
        // Unclosed: what was read is not the whole array, so none of it is taken.
        fails("<value><array><data>" + std::string(kOne)), fails("<value><array><data>"),
        fails("<value><array><data><value><i4>1<value><i4>2"),
        // Something other than an element before </data> would be lost: refused.
        fails("<value><array><data>" + std::string(kOne) + "<i4>2</i4></data></array></value>"),
        // An element that cannot be read fails the array, wherever it is, rather than cut it.
        fails("<value><array><data>" + std::string(kOne) + kBad + kOne + "</data></array></value>"),
        fails("<value><array><data>" + std::string(kOne) + "<value><array><data>" + kBad +
              "</data></array></value></data></array></value>"),
        // ...even one written with CDATA sections and empty elements around it.
        fails("<value><array><data><value><![CDATA[</value>]]></value><value/>" +
              std::string(kBad) + "<value><array><data/></array></value></data></array></value>")));

// Members are stored by name, so "a" and "b" are found whatever order they were written in. A
// member without a name element gets the empty name, and a second nameless member is dropped like
// any other repeated name.
INSTANTIATE_TEST_SUITE_P(
    Structs, ParseTable,
    ::testing::Values(gives("<value><struct></struct></value>", record({})),
                      gives("<value><struct><member><name>b</name>" + std::string(kOne) +
                                "</member>"
                                "<member><name>a</name><value>x</value></member></struct></value>",
                            record({{"a", XmlRpcValue("x")}, {"b", XmlRpcValue(1)}})),
                      gives("<value><struct>\n <member>\n  <name>a</name>\n  " + std::string(kOne) +
                                "\n </member>\n</struct></value>",
                            record({{"a", XmlRpcValue(1)}})),
                      // The first of two members with one name stays.
                      gives("<value><struct><member><name>a</name>" + std::string(kOne) +
                                "</member>"
                                "<member><name>a</name><value>2</value></member></struct></value>",
                            record({{"a", XmlRpcValue(1)}})),
                      // Member names are decoded like strings.
                      gives("<value><struct><member><name>a&amp;b</name>" + std::string(kOne) +
                                "</member></struct></value>",
                            record({{"a&b", XmlRpcValue(1)}})),
                      gives("<value><struct><member>" + std::string(kOne) +
                                "</member></struct></value>",
                            record({{"", XmlRpcValue(1)}})),
                      gives("<value><struct><member>" + std::string(kOne) +
                                "</member><member><value>2</value></member>"
                                "</struct></value>",
                            record({{"", XmlRpcValue(1)}})),
                      // A name is searched for ahead, past the member's own value if need be.
                      gives("<value><struct><member>" + std::string(kOne) + "<name>late</name>" +
                                kOne + "</member></struct></value>",
                            record({{"late", XmlRpcValue(1)}})),
                      // A member whose value cannot be read fails the whole struct.
                      fails("<value><struct><member><name>a</name>" + std::string(kOne) +
                            "</member>"
                            "<member><name>b</name>" +
                            kBad + "</member></struct></value>"),
                      fails("<value><struct><member><name>a</name></member></struct></value>"),
                      // Inside an array too.
                      fails(kStructInArray),
                      // Something other than a member before </struct> would be lost: refused.
                      fails("<value><struct><member><name>a</name>" + std::string(kOne) +
                            "</member><i4>2</i4></struct></value>")));

// A value and the exact XML that toXml must give for it.
struct WriteCase {
  XmlRpcValue value;
  std::string xml;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << caseText(c.xml); }

class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, WritesTheElement) { EXPECT_EQ(GetParam().value.toXml(), GetParam().xml); }

// Doubles use the default "%f" format, so 1.5 is written as "1.500000". Strings are written
// without a string tag and with entities. The year is zero-padded, so year 7 gives "0007". Struct
// members are sorted by name, with entities in the names. An invalid value writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTable,
    ::testing::Values(
        WriteCase{XmlRpcValue(), ""},
        WriteCase{XmlRpcValue(true), "<value><boolean>1</boolean></value>"},
        WriteCase{XmlRpcValue(false), "<value><boolean>0</boolean></value>"},
        WriteCase{XmlRpcValue(-12), "<value><i4>-12</i4></value>"},
        WriteCase{XmlRpcValue(1.5), "<value><double>1.500000</double></value>"},
        WriteCase{XmlRpcValue("a&b<'\">"), "<value>a&amp;b&lt;&apos;&quot;&gt;</value>"},
        WriteCase{XmlRpcValue(""), "<value></value>"},
        WriteCase{dateTime(2007, 3, 15, 10, 20, 30), kWhen},
        WriteCase{dateTime(7, 3, 5, 1, 2, 3),
                  "<value><dateTime.iso8601>00070305T01:02:03</dateTime.iso8601></value>"},
        WriteCase{binary("abc"), "<value><base64>YWJj</base64></value>"},
        WriteCase{binary(""), "<value><base64></base64></value>"},
        WriteCase{
            array({XmlRpcValue(1), XmlRpcValue("x")}),
            "<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>"},
        WriteCase{array({}), "<value><array><data></data></array></value>"},
        WriteCase{
            record({{"b", XmlRpcValue(2)}, {"a&b", XmlRpcValue(true)}}),
            "<value><struct><member><name>a&amp;b</name><value><boolean>1</boolean></value></member>"
            "<member><name>b</name><value><i4>2</i4></value></member></struct></value>"},
        WriteCase{record({}), "<value><struct></struct></value>"}));

// The expected text is built with the same printf formats, so out-of-range and negative fields are
// written exactly as printf writes them: year -5 with "%04d" gives "-005", and 12345 takes five
// digits. The text form uses "%4d" for the year instead.
TEST(XmlRpcValueXml, DateTimesAreWrittenAsPrintfWritesThem) {
  // Fields as a caller may set them, out of range and negative included.
  const int fields[][6] = {{2007, 3, 15, 10, 20, 30}, {7, 0, 0, 0, 0, 0},
                           {-5, -1, 99, 100, -10, 7}, {12345, 12, 31, 23, 59, 60},
                           {1900, 1, 1, 0, 0, 0},     {-1900, 5, 5, 5, 5, 5}};
  for (const auto& f : fields) {
    const XmlRpcValue v = dateTime(f[0], f[1], f[2], f[3], f[4], f[5]);
    char xml[128], text[128];
    std::snprintf(xml, sizeof xml,
                  "<value><dateTime.iso8601>%04d%02d%02dT%02d:%02d:%02d</dateTime.iso8601></value>",
                  f[0], f[1], f[2], f[3], f[4], f[5]);
    std::snprintf(text, sizeof text, "%4d%02d%02dT%02d:%02d:%02d", f[0], f[1], f[2], f[3], f[4],
                  f[5]);
    EXPECT_EQ(v.toXml(), xml);
    std::ostringstream os;
    os << v;
    EXPECT_EQ(os.str(), text);
  }
}

// Infinity and NaN throw even when nested inside an array and a struct. DBL_MAX is still written
// as digits, without "inf".
TEST(XmlRpcValueXml, InfiniteAndNanDoublesAreNotWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const XmlRpcValue& v : {XmlRpcValue(inf), XmlRpcValue(-inf), XmlRpcValue(std::nan("")),
                               array({XmlRpcValue(1.5), record({{"deep", XmlRpcValue(inf)}})})}) {
    EXPECT_THROW(v.toXml(), XmlRpcException);
  }
  EXPECT_EQ(XmlRpcValue(std::numeric_limits<double>::max()).toXml().find("inf"), std::string::npos);
}

// 54 bytes give exactly 72 base64 characters, so one line feed follows them before the closing
// tag.
TEST(XmlRpcValueXml, BinaryHasALineFeedAfterEvery72Characters) {
  const std::string xml = binary(std::string(54, 'x')).toXml();
  std::string line;
  for (int i = 0; i < 18; ++i) line += "eHh4";
  EXPECT_EQ(xml, "<value><base64>" + line + "\n</base64></value>");
}

// Each member is also compared through toXml, which shows differences that == does not, such as
// member names inside nested structs.
TEST(XmlRpcValueXml, EveryTypeSurvivesARoundTrip) {
  const XmlRpcValue original = everyType();
  const std::string xml = original.toXml();
  int offset = 0;
  XmlRpcValue parsed;
  ASSERT_TRUE(parsed.fromXml(xml, &offset));
  EXPECT_EQ(offset, static_cast<int>(xml.size()));
  EXPECT_TRUE(parsed == original);
  // Member names are compared too: one holds characters that are written as entities.
  EXPECT_TRUE(parsed.hasMember("odd name <&>"));
  for (const char* name :
       {"bool", "int", "double", "string", "empty", "when", "bytes", "list", "odd name <&>"}) {
    EXPECT_EQ(parsed[name].toXml(), XmlRpcValue(original)[name].toXml()) << name;
  }

  // The constructor that parses gives the same value.
  offset = 0;
  // The constructor that takes XML and a cursor gives the same value as fromXml.
  EXPECT_TRUE(XmlRpcValue(xml, &offset) == original);
}

// Exactly MaxNesting array levels are read, and writing the value back gives the same text.
TEST(XmlRpcValueXml, NestingUpToTheLimitIsRead) {
  const std::string xml =
      nested("<value><array><data>", "</data></array></value>", XmlRpcValue::MaxNesting, kOne);
  XmlRpcValue v;
  int offset = 0;
  ASSERT_TRUE(v.fromXml(xml, &offset));
  EXPECT_EQ(offset, static_cast<int>(xml.size()));
  EXPECT_EQ(v.toXml(), xml);
}

// One level past MaxNesting fails the whole parse, even when the deep part follows a good element.
// The value, set to 7 first, ends invalid, and the cursor ends back at 0.
TEST(XmlRpcValueXml, NestingBeyondTheLimitFailsWhole) {
  const int deeper = XmlRpcValue::MaxNesting + 1;
  const std::string cases[] = {
      nested("<value><array><data>", "</data></array></value>", deeper, kOne),
      nested("<value><struct><member><name>m</name>", "</member></struct></value>", deeper, kOne),
      // Deep below a good element: refused, not cut down to the good element.
      "<value><array><data>" + std::string(kOne) +
          nested("<value><array><data>", "</data></array></value>", deeper, kOne) +
          "</data></array></value>",
      // A hostile document a million levels deep, without closing tags: megabytes of stack
      // if followed all the way.
      nested("<value><array><data>", "", 1000000, ""),
  };
  for (const std::string& xml : cases) {
    XmlRpcValue v(7);
    int offset = 0;
    EXPECT_FALSE(v.fromXml(xml, &offset)) << xml.substr(0, 80);
    EXPECT_FALSE(v.valid());
    EXPECT_EQ(offset, 0);
  }
}

// Tries every prefix, from empty to the whole text. A prefix that parses must move the cursor
// forward but not beyond the prefix, and must give the outer struct. Any other prefix must fail
// with the cursor back at 0 and the value invalid.
TEST(XmlRpcValueXml, EveryTruncationOfADocumentIsReadSafely) {
  const std::string xml = "  " + everyType().toXml();
  for (std::size_t n = 0; n <= xml.size(); ++n) {
    const std::string cut = xml.substr(0, n);  // its own allocation, so overreads show under ASan
    XmlRpcValue v;
    int offset = 0;
    if (v.fromXml(cut, &offset)) {
      EXPECT_GT(offset, 0);
      EXPECT_LE(offset, static_cast<int>(n));
      EXPECT_EQ(v.getType(), XmlRpcValue::TypeStruct);
    } else {
      EXPECT_EQ(offset, 0);
      EXPECT_FALSE(v.valid());
    }
  }
}

// A cursor below 0 or at or past the end fails, leaves the cursor unchanged and makes the value
// invalid. A null cursor pointer also fails.
TEST(XmlRpcValueXml, CursorOutsideTheTextOrNullFails) {
  const std::string xml = kOne;
  XmlRpcValue v(3);
  for (int start : {-1, -100, static_cast<int>(xml.size()), static_cast<int>(xml.size()) + 5}) {
    int offset = start;
    EXPECT_FALSE(v.fromXml(xml, &offset));
    EXPECT_EQ(offset, start);
    EXPECT_FALSE(v.valid());
  }
  EXPECT_FALSE(v.fromXml(xml, nullptr));
}

// The double format is process-wide, so each test puts the default "%f" back, even after a failed
// assertion.
class DoubleFormat : public ::testing::Test {
protected:
  void TearDown() override { XmlRpcValue::setDoubleFormat("%f"); }
};

// A new format affects toXml calls made after it is set, and "%%" writes a literal '%'.
TEST_F(DoubleFormat, AppliesToLaterWrites) {
  EXPECT_EQ(XmlRpcValue::getDoubleFormat(), "%f");
  XmlRpcValue::setDoubleFormat("%.2f");
  EXPECT_EQ(XmlRpcValue::getDoubleFormat(), "%.2f");
  EXPECT_EQ(XmlRpcValue(2.5).toXml(), "<value><double>2.50</double></value>");
  XmlRpcValue::setDoubleFormat("%+10.3e%%");
  EXPECT_EQ(XmlRpcValue(2.5).toXml(), "<value><double>+2.500e+00%</double></value>");
}

// Refused formats include those with no conversion, a conversion of another type, two conversions,
// a '*' width, long double, and "%n". A refused format leaves the current one in place, so the
// format is still "%f" after all of them.
TEST_F(DoubleFormat, FormatsThatDoNotFormatOneDoubleAreRefused) {
  for (const char* f : {"", "%d", "%s", "%f %f", "%*f", "%Lf", "%ld", "%llf", "%lf %lf", "%l", "%",
                        "%.f%n", "abc"}) {
    EXPECT_THROW(XmlRpcValue::setDoubleFormat(f), XmlRpcException) << f;
  }
  EXPECT_THROW(XmlRpcValue::setDoubleFormat(nullptr), XmlRpcException);
  EXPECT_EQ(XmlRpcValue::getDoubleFormat(), "%f");
}

// The expected text is what snprintf writes for the same format. A first call with a null buffer
// gives the length, and one byte is added for the terminator.
TEST_F(DoubleFormat, WritesWhatPrintfWrites) {
  const double values[] = {0.0,        -0.0,  1.5,   -2.25, 1e-7,
                           123456.789, 1e300, 5e-324};  // infinity and NaN are not written at all
  for (const char* f : {"%f", "%.0f", "%.3f", "%.17g", "%g", "%.10e", "%e", "%.f", "%+f", "%12.4f",
                        "%.99f", "x%gy"}) {
    XmlRpcValue::setDoubleFormat(f);
    for (double d : values) {
      std::vector<char> buf(static_cast<std::size_t>(std::snprintf(nullptr, 0, f, d)) + 1);
      std::snprintf(buf.data(), buf.size(), f, d);
      // The default widens what it would lose (DoubleFormat.DefaultKeepsTheNumber).
      if (std::string(f) == "%f" && std::strtod(buf.data(), nullptr) != d && d == d) continue;
      EXPECT_EQ(XmlRpcValue(d).toXml(),
                "<value><double>" + std::string(buf.data()) + "</double></value>")
          << f << " " << d;
    }
  }
}

// Under the default, a value keeps the plain "%f" text when it reads back as the same double.
// Otherwise the shortest plain decimal that does is written instead, so 5e-324 becomes "0."
// followed by 323 zeros and a 5.
TEST_F(DoubleFormat, DefaultKeepsTheNumber) {
  // Six places would lose these: the shortest plain decimal that reads back is written instead.
  const std::pair<double, const char*> widened[] = {
      {1.25e-10, "0.000000000125"},       {0.1234567, "0.1234567"},
      {-0.1234567, "-0.1234567"},         {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"}, {123456.7890123, "123456.7890123"}};
  for (const auto& c : widened) {
    EXPECT_EQ(XmlRpcValue(c.first).toXml(),
              std::string("<value><double>") + c.second + "</double></value>");
  }
  EXPECT_EQ(XmlRpcValue(5e-324).toXml(),
            "<value><double>0." + std::string(323, '0') + "5</double></value>");
  // Those "%f" writes exactly keep its bytes.
  const std::pair<double, const char*> kept[] = {{0.0, "0.000000"},
                                                 {-0.0, "-0.000000"},
                                                 {1.5, "1.500000"},
                                                 {-2.25, "-2.250000"},
                                                 {0.1, "0.100000"},
                                                 {0.123456, "0.123456"},
                                                 {1e15, "1000000000000000.000000"},
                                                 {-1e9 - 0.5, "-1000000000.500000"}};
  for (const auto& c : kept) {
    EXPECT_EQ(XmlRpcValue(c.first).toXml(),
              std::string("<value><double>") + c.second + "</double></value>");
  }
  // Whatever the number, what is written reads back as it, without an exponent.
  for (double d : {1.25e-10, 5e-324, -2.2250738585072014e-308, 1e300, 1.7976931348623157e308, 1e22,
                   3.0e-5, 9007199254740993.0, 0.1234567, 1.0 / 3.0}) {
    const std::string xml = XmlRpcValue(d).toXml();
    // Searching from 15, the length of "<value><double>", the first 'e' or 'E' must be the 'e' at
    // offset 7 of "</double>", which proves the number has no exponent.
    EXPECT_EQ(xml.find_first_of("eE", 15), xml.find("</double>") + 7) << xml;  // only the tag's 'e'
    int offset = 0;
    XmlRpcValue back;
    ASSERT_TRUE(back.fromXml(xml, &offset));
    EXPECT_EQ(static_cast<double&>(back), d) << xml;
  }
}

// A format set by the caller is used as given even when it loses the number: "%lf" writes 1.25e-10
// as "0.000000". The widening applies only to the default format. "%lf" and "%lg" are accepted,
// while "%ld" and "%Lf" were refused.
TEST_F(DoubleFormat, FormatsTheCallerSetAreUsedAsTheyAre) {
  const struct {
    const char* format;
    double d;
    const char* text;
  } cases[] = {{"%lf", 1.25e-10, "0.000000"},    {"%lf", 1.5, "1.500000"},
               {"%.3lf", 0.1234567, "0.123"},    {"%.3f", 1.25e-10, "0.000"},
               {"%e", 1.25e-10, "1.250000e-10"}, {"%.17g", 0.1, "0.10000000000000001"},
               {"%10.2lf", 2.5, "      2.50"},   {"%lg", 1e-10, "1e-10"}};
  for (const auto& c : cases) {
    XmlRpcValue::setDoubleFormat(c.format);
    EXPECT_EQ(XmlRpcValue::getDoubleFormat(), c.format);
    EXPECT_EQ(XmlRpcValue(c.d).toXml(),
              std::string("<value><double>") + c.text + "</double></value>")
        << c.format;
  }
}

// The whole rendering is written, however long: "%f" writes 1e300 with 301 digits and then
// ".000000", and it still reads back as the same number. With "%.17g", 0.1 also reads back as the
// same double.
TEST_F(DoubleFormat, LongRenderingsAreNotCut) {
  // "%f" writes 1e300 with 301 digits; cut short it would read back as another number.
  for (double d : {1e300, -1.7976931348623157e308, 123456789.0}) {
    const std::string xml = XmlRpcValue(d).toXml();
    int offset = 0;
    XmlRpcValue back;
    ASSERT_TRUE(back.fromXml(xml, &offset));
    EXPECT_EQ(static_cast<double&>(back), d);
  }
  XmlRpcValue::setDoubleFormat("%.17g");
  int offset = 0;
  XmlRpcValue back;
  ASSERT_TRUE(back.fromXml(XmlRpcValue(0.1).toXml(), &offset));
  EXPECT_EQ(static_cast<double&>(back), 0.1);
}

}  // namespace
