// The HTTP message reader on its own: framing by Content-length and by chunks, pipelined
// messages, which header lines count, limits, and messages split at every byte boundary.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <tarnwick/XmlRpcHttpReader.h>
#include <tarnwick/XmlRpcUtil.h>

using namespace XmlRpc;

namespace {

// These are the texts the reader reports with. Tests match errors by prefix, so each placeholder
// matters only as far as a case's expected text shows it filled in, for example "bad: %s" becoming
// "bad: a malformed chunk size".
const XmlRpcHttpTexts kTexts = {
    "too long %d",       "eof in header",       "no length",
    "invalid length %d", "too large %lld > %d", "eof in body",
    "bad: %s",           "length %d",           5,
};

// Keeps what the library reports while alive.
class Errors : public XmlRpcErrorHandler {
public:
  // Installs itself as the library's error handler and restores the previous handler on
  // destruction. Handlers therefore nest by scope, and each test or loop iteration sees only the
  // messages reported during its own lifetime.
  Errors() : _previous(getErrorHandler()) { setErrorHandler(this); }
  ~Errors() override { setErrorHandler(_previous); }
  void error(const char* msg) override { messages.push_back(msg); }
  std::string all() const {
    std::string s;
    for (const auto& m : messages) s += m + "\n";
    return s;
  }
  // The messages in the order they were reported.
  std::vector<std::string> messages;

private:
  XmlRpcErrorHandler* _previous;
};

// The bodies of the messages that completed, and whether any parse failed.
struct Outcome {
  std::vector<std::string> bodies;
  bool failed = false;
};

// Feeds wire in the given pieces (then ends the stream) and collects every message's body.
Outcome readPieces(const std::vector<std::string>& pieces, int maxBody = 1 << 20,
                   XmlRpcHttpReader::Kind kind = XmlRpcHttpReader::Requests) {
  XmlRpcHttpReader reader(kTexts, kind);
  reader.setMaxBodySize(maxBody);
  Outcome out;
  // There is one pass per piece, plus a final pass with closed set and no new input, which tells
  // parse that the stream has ended.
  for (std::size_t i = 0; i <= pieces.size(); ++i) {
    bool closed = i == pieces.size();
    if (!closed) reader.input() += pieces[i];
    // parse is called until it needs more input. With two pipelined messages in one piece, it
    // returns Complete twice in the same pass, and next() moves on between them.
    for (;;) {
      XmlRpcHttpReader::Result r = reader.parse(closed);
      if (r == XmlRpcHttpReader::Complete) {
        out.bodies.push_back(reader.body());
        reader.next();
        continue;
      }
      // Any result other than Complete or NeedMore, whether Failed or Ended, stops reading. The
      // bodies gathered so far are returned.
      if (r == XmlRpcHttpReader::Failed) out.failed = true;
      if (r != XmlRpcHttpReader::NeedMore) return out;
      break;
    }
  }
  // Reached only when the final, closed pass still answered NeedMore.
  return out;
}

// The case's description in letters and digits, as a test name.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
  // Keeps only letters and digits, because gtest parameter names accept no spaces or punctuation.
  // For example, "two chunks" becomes "twochunks".
  std::string name;
  for (const char* p = param.param.what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

// The header shared by every chunked case. Each case appends its chunks after it.
const std::string kChunkedHead = "POST /RPC2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";

struct GoodCase {
  const char* what;
  std::string wire;
  std::vector<std::string> bodies;
};

// Wires that have to read without any error, with the bodies they yield in order. Pipelined
// messages, whether framed alike or differently, give several bodies.
const GoodCase kGood[] = {
    {"two chunks", kChunkedHead + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", {"hello world"}},
    {"hex sizes in either case",
     kChunkedHead + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
     {"0123456789abcdefghijk"}},
    {"extensions are skipped",
     kChunkedHead + "5;name=value\r\nhello\r\n0 ; last\r\n\r\n",
     {"hello"}},
    {"trailers are skipped", kChunkedHead + "2\r\nok\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", {"ok"}},
    {"bare line feeds", "POST / HTTP/1.1\ntransfer-encoding: CHUNKED\n\n3\nabc\n0\n\n", {"abc"}},
    {"a response",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n<ok>\r\n0\r\n\r\n",
     {"<ok>"}},
    {"chunked then Content-length",
     kChunkedHead + "1\r\nA\r\n0\r\n\r\nPOST / HTTP/1.1\r\nContent-length: 1\r\n\r\nB",
     {"A", "B"}},
    {"bytes after Content-length are the next message",
     "POST / HTTP/1.1\r\nContent-length: 5\r\n\r\nhelloPOST / HTTP/1.1\r\nContent-length: 3\r\n\r\n"
     "two",
     {"hello", "two"}},
    {"a blank line between messages",
     "POST / HTTP/1.1\r\nContent-length: 1\r\n\r\nA\r\n"
     "POST / HTTP/1.1\r\nContent-length: 1\r\n\r\nB",
     {"A", "B"}},
    {"the same Content-length twice",
     "POST / HTTP/1.1\r\nContent-length: 3\r\ncontent-length: 3\r\n\r\nabc",
     {"abc"}},
    {"field names only at the start of a line",
     "POST / HTTP/1.1\r\nX-Note: Content-length: 99\r\nX-Content-length: 1\r\nContent-Length: 4\r\n"
     "\r\nbody",
     {"body"}},
    {"a list of one Content-length repeated",
     "POST / HTTP/1.1\r\nContent-length: 3 ,3\r\nContent-length: 3\r\n\r\nabc",
     {"abc"}},
    {"a field name in the body",
     "POST / HTTP/1.1\r\nContent-length: 21\r\n\r\nContent-length: 1\r\n\r\n",
     {"Content-length: 1\r\n\r\n"}},
};

class GoodMessages : public ::testing::TestWithParam<GoodCase> {};

// Each case is read whole, split in two at every inner byte, and one byte per piece. The bodies
// have to match every time, and the handler must have received nothing across all of the readings.
TEST_P(GoodMessages, AreReadWholeAndSplitAtEveryByte) {
  const GoodCase& c = GetParam();
  Errors errors;
  Outcome whole = readPieces({c.wire});
  EXPECT_FALSE(whole.failed) << errors.all();
  EXPECT_EQ(whole.bodies, c.bodies);
  // i runs from 1 to size − 1, so neither piece is ever empty.
  for (std::size_t i = 1; i < c.wire.size(); ++i) {
    Outcome split = readPieces({c.wire.substr(0, i), c.wire.substr(i)});
    // ASSERT stops the test at the first split that goes wrong, so a failing case reports one
    // split rather than every one.
    ASSERT_EQ(split.bodies, c.bodies) << "split at " << i << "\n" << errors.all();
  }
  std::vector<std::string> bytes;
  for (char ch : c.wire) bytes.emplace_back(1, ch);
  EXPECT_EQ(readPieces(bytes).bodies, c.bodies);
  EXPECT_TRUE(errors.messages.empty()) << errors.all();
}

INSTANTIATE_TEST_SUITE_P(HttpReader, GoodMessages, ::testing::ValuesIn(kGood), caseName<GoodCase>);

struct BadCase {
  const char* what;
  std::string wire;
  const char* error;
  int maxBody;
};

// Each row gives the wire, the prefix of the one expected error, and the body limit. In "decoded
// body over the limit", the first 6 bytes fit under 10, but the second chunk's 5 would make 11.
const BadCase kBad[] = {
    {"a size that is no number", kChunkedHead + "zz\r\nhello\r\n0\r\n\r\n",
     "bad: a malformed chunk size", 1 << 20},
    {"an empty size line", kChunkedHead + "\r\nhello\r\n0\r\n\r\n", "bad: a malformed chunk size",
     1 << 20},
    {"a negative size", kChunkedHead + "-5\r\nhello\r\n0\r\n\r\n", "bad: a malformed chunk size",
     1 << 20},
    {"junk after the size", kChunkedHead + "5 x\r\nhello\r\n0\r\n\r\n",
     "bad: a malformed chunk size", 1 << 20},
    {"a chunk longer than its size", kChunkedHead + "3\r\nhello\r\n0\r\n\r\n",
     "bad: a chunk longer than its size", 1 << 20},
    // The chunk size is what passes the limit, and what the message names.
    {"an endless size", kChunkedHead + std::string(40, 'f') + "\r\n",
     "bad: a chunk size beyond the limit of 1048576 bytes for the body", 1 << 20},
    {"decoded body over the limit", kChunkedHead + "6\r\n123456\r\n5\r\n12345\r\n0\r\n\r\n",
     "bad: a chunk size beyond the limit of 10 bytes for the body", 10},
    {"chunks cut off", kChunkedHead + "5\r\nhel", "eof in body", 1 << 20},
    {"no last chunk", kChunkedHead + "5\r\nhello\r\n", "eof in body", 1 << 20},
    {"another coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
     "bad: a Transfer-Encoding other than chunked", 1 << 20},
    {"both framings",
     "POST / HTTP/1.1\r\nContent-length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
     "0\r\n\r\n",
     "bad: both Content-length and Transfer-Encoding", 1 << 20},
    // Framing a proxy in front could read otherwise than this server: every way of writing the
    // two fields together, folded lines, and lengths that are not plain digits.
    {"both framings without blanks",
     "POST / HTTP/1.1\r\nContent-length: 5\r\nTransfer-Encoding:chunked\r\n\r\n0\r\n\r\n",
     "bad: both Content-length and Transfer-Encoding", 1 << 20},
    {"both framings in other cases and spacing",
     "POST / HTTP/1.1\r\ntRANSFER-eNCODING:\tidentity\r\nCONTENT-LENGTH:5\r\n\r\nhello",
     "bad: both Content-length and Transfer-Encoding", 1 << 20},
    {"a coding folded onto a second line",
     "POST / HTTP/1.1\r\nContent-length: 5\r\nX-Note: a\r\n Transfer-Encoding: chunked\r\n\r\n"
     "hello",
     "bad: a header line folded onto the one before", 1 << 20},
    {"a folded value", "POST / HTTP/1.1\r\nContent-length:\r\n\t5\r\n\r\nhello",
     "bad: a header line folded onto the one before", 1 << 20},
    {"a blank before the colon", "POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n",
     "bad: a blank before the colon of a framing field", 1 << 20},
    {"a signed length", "POST / HTTP/1.1\r\nContent-length: +5\r\n\r\nhello",
     "bad: a Content-length that is not a number", 1 << 20},
    {"a length with letters after it", "POST / HTTP/1.1\r\nContent-length: 5abc\r\n\r\nhello",
     "bad: a Content-length that is not a number", 1 << 20},
    {"two numbers in one length", "POST / HTTP/1.1\r\nContent-length: 5 99\r\n\r\nhello",
     "bad: a Content-length that is not a number", 1 << 20},
    {"a list of different lengths", "POST / HTTP/1.1\r\nContent-length: 5, 6\r\n\r\nhello",
     "bad: a Content-length that is not a number", 1 << 20},
    {"an empty item in a list", "POST / HTTP/1.1\r\nContent-length: 5,\r\n\r\nhello",
     "bad: a Content-length that is not a number", 1 << 20},
    {"two different Content-length values",
     "POST / HTTP/1.1\r\nContent-length: 3\r\nContent-length: 4\r\n\r\nabcd",
     "bad: two different Content-length values", 1 << 20},
    {"a length only inside another field",
     "POST / HTTP/1.1\r\nX-Note: Content-length: 3\r\n\r\nabc", "no length", 1 << 20},
    {"a header cut off", "POST / HTTP/1.1\r\nContent-le", "eof in header", 1 << 20},
    {"a body cut off", "POST / HTTP/1.1\r\nContent-length: 9\r\n\r\nabc", "eof in body", 1 << 20},
};

class BadMessages : public ::testing::TestWithParam<BadCase> {};

// Every split from 1 through size is tried. At i == size the whole wire is the first piece and the
// second is empty. Each split has to fail with no body and exactly one message starting with the
// case's text.
TEST_P(BadMessages, FailWithTheirSidesText) {
  const BadCase& c = GetParam();
  for (std::size_t i = 1; i <= c.wire.size(); ++i) {
    Errors errors;
    Outcome out = readPieces({c.wire.substr(0, i), c.wire.substr(i)}, c.maxBody);
    ASSERT_TRUE(out.failed) << "split at " << i;
    EXPECT_TRUE(out.bodies.empty());
    ASSERT_EQ(errors.messages.size(), 1u) << errors.all();
    // rfind(prefix, 0) == 0 is a starts-with test. The message may carry more text after the
    // expected part, such as filled-in numbers.
    ASSERT_EQ(errors.messages[0].rfind(c.error, 0), 0u) << "split at " << i << ": " << errors.all();
  }
}

INSTANTIATE_TEST_SUITE_P(HttpReader, BadMessages, ::testing::ValuesIn(kBad), caseName<BadCase>);

// framedTwice is true only for a failure caused by both framings at once. A failure from a folded
// line leaves it false, and reset() clears it.
TEST(HttpReaderTest, OnlyARequestFramedTwiceAsksForAnAnswer) {
  Errors errors;
  XmlRpcHttpReader twice(kTexts);
  twice.input() = "POST / HTTP/1.1\r\nContent-length: 1\r\nTransfer-Encoding:chunked\r\n\r\n";
  ASSERT_EQ(twice.parse(false), XmlRpcHttpReader::Failed);
  EXPECT_TRUE(twice.framedTwice());
  XmlRpcHttpReader folded(kTexts);
  folded.input() = "POST / HTTP/1.1\r\nContent-length: 1\r\n X: y\r\n\r\n";
  ASSERT_EQ(folded.parse(false), XmlRpcHttpReader::Failed);
  EXPECT_FALSE(folded.framedTwice());
  twice.reset();
  EXPECT_FALSE(twice.framedTwice());
}

// Answers keep the framing rules they had, and one with neither framing runs to the close.
struct AnswerCase {
  const char* what;
  std::string wire;
  std::vector<std::string> bodies;
  const char* error;  // nullptr: read without a failure
  int maxBody;
};

// The Answers kind keeps rules the Requests kind rejects: a signed length is read, and a body with
// no framing runs until the connection closes. Framing fields written without a blank after the
// colon are not recognised here and give "no length".
const AnswerCase kAnswers[] = {
    {"read to the close",
     "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<methodResponse/>",
     {"<methodResponse/>"},
     nullptr,
     1 << 20},
    {"an empty body to the close", "HTTP/1.1 200 OK\r\n\r\n", {""}, nullptr, 1 << 20},
    {"to the close within the limit",
     "HTTP/1.1 200 OK\r\n\r\n0123456789",
     {"0123456789"},
     nullptr,
     10},
    {"to the close beyond the limit",
     "HTTP/1.1 200 OK\r\n\r\n0123456789x",
     {},
     "bad: a body running to the close beyond the limit of 10 bytes",
     10},
    {"a length without a blank is no absent length",
     "HTTP/1.1 200 OK\r\nContent-length:3\r\n\r\nabc",
     {},
     "no length",
     1 << 20},
    {"a coding without a blank is no absent coding",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
     {},
     "no length",
     1 << 20},
    {"a signed length as before",
     "HTTP/1.1 200 OK\r\nContent-length: +3\r\n\r\nabc",
     {"abc"},
     nullptr,
     1 << 20},
    {"both framings as before",
     "HTTP/1.1 200 OK\r\nContent-length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
     {},
     "bad: both Content-length and chunked Transfer-Encoding",
     1 << 20},
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Splits start at 0 here, so an empty first piece is tried too. Each case passes the Answers kind
// and its own limit.
TEST_P(Answers, AreFramedAsBefore) {
  const AnswerCase& c = GetParam();
  for (std::size_t i = 0; i <= c.wire.size(); ++i) {
    Errors errors;
    Outcome out =
        readPieces({c.wire.substr(0, i), c.wire.substr(i)}, c.maxBody, XmlRpcHttpReader::Answers);
    EXPECT_EQ(out.bodies, c.bodies) << "split at " << i;
    // A case is expected to fail exactly when it names an error, and then with that one message.
    EXPECT_EQ(out.failed, c.error != nullptr) << "split at " << i;
    if (c.error != nullptr) {
      ASSERT_EQ(errors.messages.size(), 1u) << errors.all();
      EXPECT_EQ(errors.messages[0].rfind(c.error, 0), 0u) << errors.all();
    } else {
      EXPECT_TRUE(errors.messages.empty()) << errors.all();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HttpReader, Answers, ::testing::ValuesIn(kAnswers), caseName<AnswerCase>);

// Until parse is told the stream has closed, a body read to the close stays NeedMore. readLimit
// stays above what is already held, so reading goes on. keepAlive is false because only the end of
// the connection marks where the body stops.
TEST(HttpReaderTest, AnAnswerReadToTheCloseKeepsNoConnection) {
  XmlRpcHttpReader reader(kTexts, XmlRpcHttpReader::Answers);
  reader.input() = "HTTP/1.1 200 OK\r\n\r\nab";
  ASSERT_EQ(reader.parse(false), XmlRpcHttpReader::NeedMore);
  EXPECT_GT(reader.readLimit(), reader.input().size());
  reader.input() += "cd";
  ASSERT_EQ(reader.parse(true), XmlRpcHttpReader::Complete);
  EXPECT_EQ(reader.body(), "abcd");
  EXPECT_FALSE(reader.keepAlive());
}

// A reader of the default kind also takes response start lines, with their status code and reason.
// hasMore tells whether bytes of a following message are already held in input.
TEST(HttpReaderTest, StatusKeepAliveAndTheEndBetweenMessages) {
  Errors errors;
  XmlRpcHttpReader reader(kTexts);
  reader.input() =
      "HTTP/1.1 401 Unauthorized\r\nContent-length: 2\r\n\r\nnoHTTP/1.0 200 OK\r\n"
      "Content-length: 2\r\n\r\nok";
  ASSERT_EQ(reader.parse(false), XmlRpcHttpReader::Complete);
  EXPECT_EQ(reader.status(), 401);
  EXPECT_EQ(reader.reason(), "Unauthorized");
  EXPECT_TRUE(reader.keepAlive());
  EXPECT_TRUE(reader.hasMore());
  reader.next();
  ASSERT_EQ(reader.parse(false), XmlRpcHttpReader::Complete);
  EXPECT_EQ(reader.status(), 200);
  EXPECT_FALSE(reader.keepAlive());  // HTTP/1.0 without keep-alive
  EXPECT_FALSE(reader.hasMore());
  // next() is called before more input is appended. Each message is taken off the front before the
  // next one is added.
  reader.next();
  // The version is taken from its place in the start line, not from the path.
  reader.input() += "POST /HTTP/1.0 HTTP/1.1\r\nContent-length: 1\r\n\r\nx";
  ASSERT_EQ(reader.parse(false), XmlRpcHttpReader::Complete);
  EXPECT_TRUE(reader.keepAlive());
  reader.next();
  reader.input() += "POST /RPC2 HTTP/1.0\r\nContent-length: 1\r\n\r\nx";
  ASSERT_EQ(reader.parse(false), XmlRpcHttpReader::Complete);
  EXPECT_FALSE(reader.keepAlive());
  reader.next();
  // After next() with nothing left in input, no message has started. Closing now therefore gives
  // Ended rather than Failed, and no error is reported.
  EXPECT_FALSE(reader.started());
  EXPECT_EQ(reader.parse(true), XmlRpcHttpReader::Ended);  // a clean end: nothing to report
  EXPECT_TRUE(errors.messages.empty()) << errors.all();
}

TEST(HttpReaderTest, ReadsStopAtWhatTheCurrentMessageCanUse) {
  XmlRpcHttpReader reader(kTexts);
  // Before any input the limit is one byte more than MaxHeaderSize.
  EXPECT_EQ(reader.readLimit(), std::size_t(XmlRpcHttpReader::MaxHeaderSize) + 1);
  reader.input() = "POST / HTTP/1.1\r\nContent-length: 100\r\n\r\nabc";
  ASSERT_EQ(reader.parse(false), XmlRpcHttpReader::NeedMore);
  EXPECT_FALSE(reader.inHeader());
  // The bytes used are dropped: only the 97 missing body bytes are still wanted.
  EXPECT_EQ(reader.input().size(), 0u);
  EXPECT_EQ(reader.readLimit(), 97u);
  // A large body comes in steps rather than all in one read.
  XmlRpcHttpReader large(kTexts);
  large.input() = "POST / HTTP/1.1\r\nContent-length: 1000000\r\n\r\n";
  ASSERT_EQ(large.parse(false), XmlRpcHttpReader::NeedMore);
  // One million body bytes are wanted, but a single read is capped at 262144.
  EXPECT_EQ(large.readLimit(), 256u * 1024u);
}

// What a message's body has brought in so far counts from its header's end, whether the bytes
// came in one read with the header or after it; a pipelined message counts only its own.
TEST(HttpReaderTest, BodyBytesArrivedCountFromTheEndOfTheHeader) {
  const std::string lengthHeader = "POST / HTTP/1.1\r\nContent-length: 100\r\n\r\n";
  const std::string chunkedHeader = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string whole = "POST / HTTP/1.1\r\nContent-length: 2\r\n\r\nok";
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::size_t> arrived;  // after each read
  } cases[] = {
      {"header alone, then body", {lengthHeader, "abc"}, {0, 3}},
      {"body with the header, then more", {lengthHeader + "abc", "defg"}, {3, 7}},
      {"header split", {"POST / HTTP/1.1\r\n", "Content-length: 100\r\n\r\nab"}, {0, 2}},
      {"chunks, framing included", {chunkedHeader + "5\r\nabcde\r\n", "3\r\nxy"}, {10, 15}},
      {"behind a complete message", {whole + lengthHeader + "ab"}, {2}},
  };
  // For chunked input the count includes the chunk framing: "5\r\nabcde\r\n" is 10 bytes, and
  // "3\r\nxy" adds 5, giving 15. Behind a complete message, that message's "ok" is not counted, so
  // only "ab" counts, giving 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XmlRpcHttpReader reader(kTexts);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      reader.input() += c.reads[i];
      XmlRpcHttpReader::Result r = reader.parse(false);
      // A message that completes within the same read is taken off first. The expected counts then
      // refer to the message behind it.
      if (r == XmlRpcHttpReader::Complete) {
        reader.next();
        r = reader.parse(false);
      }
      ASSERT_EQ(r, XmlRpcHttpReader::NeedMore);
      EXPECT_EQ(reader.bodyArrived(), c.arrived[i]) << "after read " << i + 1;
    }
  }
}

}  // namespace
