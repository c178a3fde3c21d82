// Tests of the log and error sinks, the tag scanner and the entity coding.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "CaseText.h"

using namespace XmlRpc;

namespace {

// Records each call as a level and message pair in call order, so a test can see both which calls
// got past the verbosity filter and the exact formatted text that reached the sink.
struct RecordingLog : XmlRpcLogHandler {
  std::vector<std::pair<int, std::string>> lines;
  void log(int level, const char* msg) override { lines.emplace_back(level, msg); }
};

// Records only the message, since errors carry no level; ErrorsIgnoreTheVerbosity shows they reach
// this sink even at a negative verbosity.
struct RecordingError : XmlRpcErrorHandler {
  std::vector<std::string> lines;
  void error(const char* msg) override { lines.emplace_back(msg); }
};

// Installs recording sinks and puts the defaults and verbosity 0 back afterwards.
class SinkTest : public ::testing::Test {
protected:
  // The recording members are installed as the process-wide sinks, so they are reachable only
  // while the fixture lives; TearDown has to detach them before the fixture is destroyed.
  void SetUp() override {
    XmlRpcLogHandler::setLogHandler(&log);
    XmlRpcErrorHandler::setErrorHandler(&err);
  }
  // Passing nullptr puts the library's default sinks back (see NullSinkPutsTheDefaultBack).
  // Verbosity is global too, so it is reset to 0 to keep later tests from depending on the order
  // they run in.
  void TearDown() override {
    XmlRpcLogHandler::setLogHandler(nullptr);
    XmlRpcErrorHandler::setErrorHandler(nullptr);
    setVerbosity(0);
  }
  RecordingLog log;
  RecordingError err;
};

// A message goes through when its level is at most the verbosity. At verbosity 0, level 1 is
// dropped. At 5, level 5 passes and level 6 is dropped, so exactly one formatted line, "shown at
// 5", arrives.
TEST_F(SinkTest, LogReachesTheSinkOnlyUpToTheVerbosity) {
  EXPECT_EQ(getVerbosity(), 0);
  XmlRpcUtil::log(1, "hidden %d", 1);
  EXPECT_TRUE(log.lines.empty());

  setVerbosity(5);
  // The free getVerbosity used above and this static member read the same setting that
  // setVerbosity changed.
  EXPECT_EQ(XmlRpcLogHandler::getVerbosity(), 5);
  XmlRpcUtil::log(5, "shown %s %d", "at", 5);
  XmlRpcUtil::log(6, "too verbose");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, 5);
  EXPECT_EQ(log.lines[0].second, "shown at 5");
  EXPECT_TRUE(err.lines.empty());
}

// At verbosity -3 no log level could pass, yet the error still arrives, formatted printf-style,
// and nothing reaches the log sink.
TEST_F(SinkTest, ErrorsIgnoreTheVerbosity) {
  setVerbosity(-3);
  XmlRpcUtil::error("Error in %s: %d", "XmlRpcSocket::connect", 111);
  ASSERT_EQ(err.lines.size(), 1u);
  EXPECT_EQ(err.lines[0], "Error in XmlRpcSocket::connect: 111");
  EXPECT_TRUE(log.lines.empty());
}

// The 5000-character argument is cut to exactly 1023 characters in both sinks; in the error case
// the '!' after the argument falls beyond the cut, so both results are identical.
TEST_F(SinkTest, LongMessagesAreCutTo1023Characters) {
  const std::string longText(5000, 'x');
  setVerbosity(1);
  XmlRpcUtil::log(1, "%s", longText.c_str());
  XmlRpcUtil::error("%s!", longText.c_str());
  ASSERT_EQ(log.lines.size(), 1u);
  ASSERT_EQ(err.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].second, std::string(1023, 'x'));
  EXPECT_EQ(err.lines[0], std::string(1023, 'x'));
}

// Both getters return a non-null default after nullptr is set. Setting nullptr again after a
// custom sink gives back the same default object, not a new one.
TEST_F(SinkTest, NullSinkPutsTheDefaultBack) {
  XmlRpcLogHandler::setLogHandler(nullptr);
  XmlRpcErrorHandler::setErrorHandler(nullptr);
  XmlRpcLogHandler* defaultLog = XmlRpcLogHandler::getLogHandler();
  XmlRpcErrorHandler* defaultError = XmlRpcErrorHandler::getErrorHandler();
  ASSERT_NE(defaultLog, nullptr);
  ASSERT_NE(defaultError, nullptr);
  EXPECT_NE(defaultLog, static_cast<XmlRpcLogHandler*>(&log));

  XmlRpcLogHandler::setLogHandler(&log);
  EXPECT_EQ(XmlRpcLogHandler::getLogHandler(), &log);
  XmlRpcLogHandler::setLogHandler(nullptr);
  EXPECT_EQ(XmlRpcLogHandler::getLogHandler(), defaultLog);
}

// The default sinks write the message followed by a newline, the log to standard output and errors
// to standard error; both streams are captured before any output so the comparison sees exactly
// what was written.
TEST_F(SinkTest, DefaultSinksWriteLinesToStandardOutputAndError) {
  XmlRpcLogHandler::setLogHandler(nullptr);
  XmlRpcErrorHandler::setErrorHandler(nullptr);
  setVerbosity(2);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Level 2 at verbosity 2 passes the filter in XmlRpcUtil::log and reaches the default sink.
  XmlRpcUtil::log(2, "trace %d", 2);
  XmlRpcUtil::error("Error in %s", "here");
  // The default log sink checks the level again, for callers that use it directly.
  XmlRpcLogHandler::getLogHandler()->log(3, "not shown");
  // Standard output holds only "trace 2\n": the direct level-3 call printed nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "trace 2\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error in here\n");
}

// The version text peers see in User-Agent and Server headers names the library.
static_assert(std::string_view(XMLRPC_VERSION) == "Tarnwick 0.8", "the library's version text");

// ---- scanner

enum class Scan { NextTagIs, FindTag, ParseTag, GetNextTag };

// One row of the scanner table. op chooses the function; found is checked only for NextTagIs and
// FindTag, text only for ParseTag and GetNextTag, and offsetAfter, the cursor after the call, is
// checked for every row.
struct ScanCase {
  Scan op;
  const char* tag;
  std::string xml;
  int offset;
  bool found;        // nextTagIs / findTag result
  std::string text;  // parseTag / getNextTag result
  int offsetAfter;
};

// Names a failing row in gtest's output. The names array is indexed by the Scan value, so its
// order must match the enum's.
void PrintTo(const ScanCase& c, std::ostream* os) {
  static const char* const names[] = {"nextTagIs", "findTag", "parseTag", "getNextTag"};
  *os << names[static_cast<int>(c.op)] << ' ' << (c.tag ? c.tag : "") << " @" << c.offset << ' '
      << caseText(c.xml);
}

class ScannerTable : public ::testing::TestWithParam<ScanCase> {};

// The cursor is copied from the row so the const parameter stays untouched; the library moves the
// copy through its pointer argument.
TEST_P(ScannerTable, ResultAndCursor) {
  const ScanCase& c = GetParam();
  int offset = c.offset;
  switch (c.op) {
    case Scan::NextTagIs:
      EXPECT_EQ(XmlRpcUtil::nextTagIs(c.tag, c.xml, &offset), c.found);
      break;
    case Scan::FindTag:
      EXPECT_EQ(XmlRpcUtil::findTag(c.tag, c.xml, &offset), c.found);
      break;
    case Scan::ParseTag:
      EXPECT_EQ(XmlRpcUtil::parseTag(c.tag, c.xml, &offset), c.text);
      break;
    case Scan::GetNextTag:
      EXPECT_EQ(XmlRpcUtil::getNextTag(c.xml, &offset), c.text);
      break;
  }
  EXPECT_EQ(offset, c.offsetAfter);
}

// "<abc" followed by a NUL byte, 5 bytes in all, built with an explicit length because a literal
// would end at the NUL; getNextTag gives this for a tag that has no closing '>'.
const std::string kNulTag("<abc\0", 5);

// Worked cursors: "  \r\n<value>1" has 4 whitespace bytes plus the 7-byte tag, so it ends at 11.
// "ab<value>" started at 2 ends at 9. In "<i4>1</i4></value>x", findTag finds "</value>" at 10 and
// stops after it at 18. A byte 0xA0 is not whitespace. A start at or past the end, or below 0,
// gives no match and leaves the cursor where it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScannerTable,
    ::testing::Values(
        // nextTagIs: optional whitespace, exact and case-sensitive, cursor moves only on success
        ScanCase{Scan::NextTagIs, "<value>", "  \r\n<value>1", 0, true, "", 11},
        ScanCase{Scan::NextTagIs, "<value>", "\t\v\f<value>", 0, true, "", 10},
        ScanCase{Scan::NextTagIs, "<value>", "  <val", 0, false, "", 0},
        ScanCase{Scan::NextTagIs, "<value>", "<Value>", 0, false, "", 0},
        ScanCase{Scan::NextTagIs, "<value>", "x<value>", 0, false, "", 0},
        ScanCase{Scan::NextTagIs, "<value>", "\xA0<value>", 0, false, "", 0},
        ScanCase{Scan::NextTagIs, "<value>", "    ", 0, false, "", 0},
        ScanCase{Scan::NextTagIs, "<value>", "<value>", 7, false, "", 7},
        ScanCase{Scan::NextTagIs, "<value>", "<value>", 9, false, "", 9},
        ScanCase{Scan::NextTagIs, "<value>", "<value>", -1, false, "", -1},
        ScanCase{Scan::NextTagIs, "<value>", "ab<value>", 2, true, "", 9},
        // findTag: skips anything, other tags included
        ScanCase{Scan::FindTag, "</value>", "<i4>1</i4></value>x", 0, true, "", 18},
        ScanCase{Scan::FindTag, "</value>", "</value></value>", 1, true, "", 16},
        ScanCase{Scan::FindTag, "</value>", "<i4>1</i4>", 0, false, "", 0},
        ScanCase{Scan::FindTag, "</value>", "</value>", 8, false, "", 8},
        ScanCase{Scan::FindTag, "</value>", "</value>", -4, false, "", -4},
        // parseTag: raw text between the tags, nothing decoded or trimmed
        ScanCase{Scan::ParseTag, "<name>", "<member><name>a&amp;b</name>", 0, false, "a&amp;b", 28},
        ScanCase{Scan::ParseTag, "<name>", "<name> x </name><name>y</name>", 16, false, "y", 30},
        ScanCase{Scan::ParseTag, "<name>", "<name></name>!", 0, false, "", 13},
        ScanCase{Scan::ParseTag, "<name>", "<member><name>a&amp;b", 0, false, "", 0},
        ScanCase{Scan::ParseTag, "<name>", "<member></name>", 0, false, "", 0},
        ScanCase{Scan::ParseTag, "<name>", "<name>a</name>", 14, false, "", 14},
        ScanCase{Scan::ParseTag, "<name>", "<name>a</name>", -2, false, "", -2},
        // getNextTag: whitespace skipped, attributes dropped, a cut-off tag matches no tag
        ScanCase{Scan::GetNextTag, nullptr, "  <value>", 0, false, "<value>", 9},
        ScanCase{Scan::GetNextTag, nullptr, "</value>x", 0, false, "</value>", 8},
        ScanCase{Scan::GetNextTag, nullptr, "<value/>", 0, false, "<value/>", 8},
        ScanCase{Scan::GetNextTag, nullptr, "<value type='x'>1", 0, false, "<value>", 16},
        ScanCase{Scan::GetNextTag, nullptr, "<value />", 0, false, "<value>", 9},
        ScanCase{Scan::GetNextTag, nullptr, "  abc", 0, false, "", 0},
        ScanCase{Scan::GetNextTag, nullptr, "<abc", 0, false, kNulTag, 4},
        ScanCase{Scan::GetNextTag, nullptr, "<abc def", 0, false, kNulTag, 8},
        ScanCase{Scan::GetNextTag, nullptr, "<a>", 3, false, "", 3},
        ScanCase{Scan::GetNextTag, nullptr, "<a>", -1, false, "", -1}));

// ---- entities

struct EntityCase {
  // Unencoded text; the table checks that it encodes to encoded and decodes back from it.
  std::string raw;
  std::string encoded;
};

void PrintTo(const EntityCase& c, std::ostream* os) { *os << caseText(c.raw); }

class EntityTable : public ::testing::TestWithParam<EntityCase> {};

// Each row must hold in both directions. Because '&' is encoded too, text that already looks like
// an entity, such as "&lt;", becomes "&amp;lt;" and decodes back unchanged. Control bytes, high
// bytes and an embedded NUL pass through as they are.
TEST_P(EntityTable, EncodesAndDecodes) {
  EXPECT_EQ(XmlRpcUtil::xmlEncode(GetParam().raw), GetParam().encoded);
  EXPECT_EQ(XmlRpcUtil::xmlDecode(GetParam().encoded), GetParam().raw);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntityTable,
                         ::testing::Values(EntityCase{"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
                                           EntityCase{"<>&'\"", "&lt;&gt;&amp;&apos;&quot;"},
                                           EntityCase{"plain text", "plain text"},
                                           EntityCase{"", ""},
                                           EntityCase{std::string("\x01\x7F\xE9\xFF\0z", 6),
                                                      std::string("\x01\x7F\xE9\xFF\0z", 6)},
                                           EntityCase{"&lt;", "&amp;lt;"},
                                           EntityCase{"x&", "x&amp;"}));

// encoded is decoded one way only, since these inputs are not what xmlEncode would produce.
struct DecodeCase {
  std::string encoded;
  std::string decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << caseText(c.encoded); }

class DecodeOnlyTable : public ::testing::TestWithParam<DecodeCase> {};

// Numeric references, other named entities, upper-case names and unterminated ones are kept
// literally. Decoding is a single pass: "&amp;lt;" gives "&lt;", not "<", and "&&amp;&" gives
// "&&&".
TEST_P(DecodeOnlyTable, KnowsOnlyTheFiveEntities) {
  EXPECT_EQ(XmlRpcUtil::xmlDecode(GetParam().encoded), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeOnlyTable,
                         ::testing::Values(DecodeCase{"&#65;&#x41;", "&#65;&#x41;"},
                                           DecodeCase{"a&nbsp;b", "a&nbsp;b"},
                                           DecodeCase{"trailing &", "trailing &"},
                                           DecodeCase{"&", "&"}, DecodeCase{"&amp;lt;", "&lt;"},
                                           DecodeCase{"&lt", "&lt"}, DecodeCase{"&quo", "&quo"},
                                           DecodeCase{"&&amp;&", "&&&"},
                                           DecodeCase{"&LT;", "&LT;"}));

// Both argument orders are checked. Different lengths are unequal even when one is a prefix of the
// other, as in "secret" and "secret" plus a NUL. Bytes after an embedded NUL are still compared,
// so "a\0b" and "a\0c" differ.
TEST(ConstantTimeEqualsTest, EqualOnlyWhenEveryByteAndTheLengthAgree) {
  struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"secret", "secret", true},
      {"secret", "secreT", false},
      {"secret", std::string("secret\0", 7), false},
      {"secret", "secre", false},
      {"", "x", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {"\xE9t\xE9", "\xE9t\xE9", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XmlRpc::XmlRpcUtil::constantTimeEquals(c.a, c.b), c.equal) << c.a << "|" << c.b;
    EXPECT_EQ(XmlRpc::XmlRpcUtil::constantTimeEquals(c.b, c.a), c.equal) << c.b << "|" << c.a;
  }
}

}  // namespace
