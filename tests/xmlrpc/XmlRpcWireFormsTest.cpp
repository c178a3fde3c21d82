// Tests of the forms other peers write that the reader must understand: CDATA sections, numeric
// character references, self-closing empty elements, and member names that round trip exactly.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <tarnwick/XmlRpc.h>
#include "CaseText.h"
#include "TestValues.h"

using namespace XmlRpc;

namespace {

// Puts value under name in an otherwise empty value, giving the one-member struct that the struct
// cases compare against.
XmlRpcValue member(const std::string& name, const XmlRpcValue& value) {
  XmlRpcValue v;
  v[name] = value;
  return v;
}

// Wraps content in value and string tags, so each string case spells out only the part under test.
std::string inString(const std::string& content) {
  return "<value><string>" + content + "</string></value>";
}

struct FormCase {
  std::string xml;
  XmlRpcValue expected;  // invalid: the value must fail to parse
};

// GoogleTest uses this overload to name a case in its output, so a failing case is shown by its
// XML, passed through caseText, and not as a byte dump of the whole struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << caseText(c.xml); }

class FormTable : public ::testing::TestWithParam<FormCase> {};

// A case passes when the parse succeeds exactly when the expected value is valid. A failed parse
// must leave the offset at 0, and a successful one must consume the whole text, so a parse that
// stops early also fails.
TEST_P(FormTable, ReadsTheValue) {
  const FormCase& c = GetParam();
  XmlRpcValue v;
  // fromXml starts reading at this offset and moves it past what it consumed, as the checks below
  // show.
  int offset = 0;
  const bool ok = v.fromXml(c.xml, &offset);
  ASSERT_EQ(ok, c.expected.valid());
  if (!ok) {
    EXPECT_EQ(offset, 0);
    return;
  }
  EXPECT_EQ(offset, static_cast<int>(c.xml.size()));
  EXPECT_EQ(v.getType(), c.expected.getType());
  EXPECT_EQ(v.toXml(), c.expected.toXml());  // exact bytes and member names too
}

// Inside a CDATA section, markup and references stay literal, so "&amp;&#65;" is kept as written,
// while text outside a section is still decoded. Sections may sit between plain text, and an empty
// one adds nothing: "a", "<", "b", "&" from &amp;, "" and "c" give "a<b&c". "]]>" can be carried
// only by ending one section after "]]" and putting ">" in the next. A name may hold "</name>"
// inside a section, and a section that is never closed makes the value unreadable.
INSTANTIATE_TEST_SUITE_P(
    Cdata, FormTable,
    ::testing::Values(
        FormCase{inString("<![CDATA[a<b>&'\"]]>"), XmlRpcValue("a<b>&'\"")},
        FormCase{"<value><![CDATA[x<y]]></value>", XmlRpcValue("x<y")},
        FormCase{inString("a<![CDATA[<]]>b&amp;<![CDATA[]]>c"), XmlRpcValue("a<b&c")},
        FormCase{inString("<![CDATA[</value></string>]]>"), XmlRpcValue("</value></string>")},
        FormCase{inString("<![CDATA[&amp;&#65;]]>"), XmlRpcValue("&amp;&#65;")},
        FormCase{inString("<![CDATA[]]]]><![CDATA[>]]>"), XmlRpcValue("]]>")},
        FormCase{
            "<value><struct><member><name><![CDATA[a<b]]></name><value>1</value></member></struct></value>",
            member("a<b", XmlRpcValue("1"))},
        FormCase{
            "<value><struct><member><name>x<![CDATA[</name>]]>y</name><value>1</value></member></struct></value>",
            member("x</name>y", XmlRpcValue("1"))},
        // Never closed: the string cannot be read.
        FormCase{inString("<![CDATA[abc"), XmlRpcValue()},
        FormCase{"<value><![CDATA[abc</value>", XmlRpcValue()}));

// An empty element gives the empty value of its type. A bare value or string gives "", base64
// gives zero bytes, and an empty data or array element gives an empty array. Whitespace around an
// empty struct is skipped, and an empty name gives a member named "".
INSTANTIATE_TEST_SUITE_P(
    SelfClosing, FormTable,
    ::testing::Values(
        FormCase{"<value/>", XmlRpcValue("")},
        FormCase{"<value><string/></value>", XmlRpcValue("")},
        FormCase{"<value><base64/></value>", XmlRpcValue(const_cast<char*>(""), 0)},
        FormCase{"<value><array><data/></array></value>", emptyArray()},
        FormCase{"<value><array/></value>", emptyArray()},
        FormCase{"<value><struct/></value>", emptyStruct()},
        FormCase{"<value> <struct/> </value>", emptyStruct()},
        FormCase{
            "<value><struct><member><name/><value><i4>1</i4></value></member></struct></value>",
            member("", XmlRpcValue(1))},
        FormCase{
            "<value><array><data><value/><value><string/></value><value><i4>2</i4></value></data></array></value>",
            [] {
              // The three elements are a bare empty value, an empty string element and an i4, so
              // the first two must both read as empty strings.
              XmlRpcValue v;
              v[0] = "";
              v[1] = "";
              v[2] = 2;
              return v;
            }()},
        // Types that have no empty value.
        FormCase{"<value><i4/></value>", XmlRpcValue()},
        FormCase{"<value><boolean/></value>", XmlRpcValue()},
        FormCase{"<value><double/></value>", XmlRpcValue()},
        FormCase{"<value><dateTime.iso8601/></value>", XmlRpcValue()}));

// Decimal and lowercase hex references, with any leading zeros, become the UTF-8 bytes of their
// code point, in strings and in member names alike. A reference stays as written when its code
// point is forbidden in XML 1.0, such as NUL, surrogates, U+FFFE, U+FFFF, or controls other than
// tab, line feed and carriage return. It also stays when the code point lies past U+10FFFF, or
// when the reference is malformed: uppercase X, no digits, a stray letter or sign, a space, or no
// semicolon.
INSTANTIATE_TEST_SUITE_P(
    CharacterReferences, FormTable,
    ::testing::Values(
        FormCase{inString("&#65;&#x42;&#x63;"), XmlRpcValue("ABc")},
        FormCase{inString("&#x20AC;=&#8364;"), XmlRpcValue("\xE2\x82\xAC=\xE2\x82\xAC")},
        FormCase{inString("&#128;&#x7FF;&#x800;&#xFFFD;&#xE000;"),
                 XmlRpcValue("\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xEE\x80\x80")},
        FormCase{inString("&#xD7FF;&#x10000;&#x1FFFF;"),
                 XmlRpcValue("\xED\x9F\xBF\xF0\x90\x80\x80\xF0\x9F\xBF\xBF")},
        FormCase{inString("&#x1F600;&#x10FFFF;"), XmlRpcValue("\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF")},
        FormCase{inString("&#0000065;&#x0041;"), XmlRpcValue("AA")},
        FormCase{
            "<value><struct><member><name>a&#38;b&#x3C;</name><value>1</value></member></struct></value>",
            member("a&b<", XmlRpcValue("1"))},
        // Not a character that may be written: stays as written.
        FormCase{inString("&#0;&#x0;&#xD800;&#xDFFF;&#55296;"),
                 XmlRpcValue("&#0;&#x0;&#xD800;&#xDFFF;&#55296;")},
        // U+FFFE and U+FFFF, like the controls below, are characters XML 1.0 forbids.
        FormCase{inString("&#xFFFE;&#xFFFF;&#xffff;&#65534;&#65535;&#x0FFFF;"),
                 XmlRpcValue("&#xFFFE;&#xFFFF;&#xffff;&#65534;&#65535;&#x0FFFF;")},
        // Control characters XML 1.0 forbids: decoded, they would be written back raw.
        FormCase{inString("&#1;&#x1F;&#8;&#x0B;&#12;&#x1b;"),
                 XmlRpcValue("&#1;&#x1F;&#8;&#x0B;&#12;&#x1b;")},
        // Tab, line feed and carriage return are characters XML keeps.
        FormCase{inString("&#9;&#xA;&#13;&#x20;&#x7F;"), XmlRpcValue("\t\n\r \x7F")},
        FormCase{inString("&#x110000;&#1114112;&#99999999999999999999999;"),
                 XmlRpcValue("&#x110000;&#1114112;&#99999999999999999999999;")},
        // Not a reference at all: stays as written.
        FormCase{inString("&#;&#x;&#12a;&#X41;&#x-1;&# 65;&#65"),
                 XmlRpcValue("&#;&#x;&#12a;&#X41;&#x-1;&# 65;&#65")}));

// Names with markup, entity-like text, a CDATA terminator, non-ASCII bytes and edge spaces each
// make three write-and-read trips. Every trip must parse, still find the member by its exact name
// and write the same XML, so double escaping or trimmed spaces would show.
TEST(MemberNames, RoundTripExactly) {
  for (const char* name :
       {"a&b", "b & c", "<x>", "&amp;", "'\"", "]]>", "&#65;", "caf\xC3\xA9", " padded "}) {
    SCOPED_TRACE(name);
    XmlRpcValue v = member(name, XmlRpcValue(1));
    for (int trip = 0; trip < 3; ++trip) {
      const std::string xml = v.toXml();
      XmlRpcValue back;
      int offset = 0;
      ASSERT_TRUE(back.fromXml(xml, &offset));
      ASSERT_TRUE(back.hasMember(name)) << xml;
      EXPECT_EQ(back.toXml(), xml);
      // The value read back feeds the next trip, so any change would compound instead of being
      // hidden by starting over.
      v = back;
    }
  }
}

}  // namespace
