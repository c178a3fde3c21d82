// Tests of the base64 codec: line feeds every 72 characters, padding, lenient decoding.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <tarnwick/base64.h>
#include "CaseText.h"

namespace {

// Encodes with crlf() as the line-break setting, starting from state 0, and collects the output in
// a vector.
std::string encode(const std::string& bytes) {
  std::vector<char> out;
  int state = 0;
  base64<char>().put(bytes.begin(), bytes.end(), std::back_inserter(out), state,
                     base64<char>::crlf());
  return std::string(out.begin(), out.end());
}

// Decodes the whole text. When stateOut is given, it receives the final state so a test can check
// failbit.
std::string decode(const std::string& text, int* stateOut = nullptr) {
  std::vector<char> out;
  int state = 0;
  base64<char>().get(text.begin(), text.end(), std::back_inserter(out), state);
  if (stateOut) *stateOut = state;
  return std::string(out.begin(), out.end());
}

struct EncodeCase {
  std::string bytes;
  std::string text;
};

// Gives gtest a readable name for each case through caseText, since the bytes may be unprintable.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << caseText(c.bytes); }

class Base64Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Base64Encode, GivesTheTextAndDecodesBack) {
  EXPECT_EQ(encode(GetParam().bytes), GetParam().text);
  EXPECT_EQ(decode(GetParam().text), GetParam().bytes);
}

// 18 groups of "YWJj" make 72 characters, which is the encoding of 18 × "abc" = 54 bytes.
const std::string k72 = repeat("YWJj", 18);  // 54 bytes "abc..." make one full line

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Encode,
    ::testing::Values(
        EncodeCase{"", ""}, EncodeCase{"a", "YQ=="}, EncodeCase{"ab", "YWI="},
        EncodeCase{"abc", "YWJj"}, EncodeCase{std::string("\0\xFF\xFE", 3), "AP/+"},
        // A line feed (no carriage return) after every 72 characters, also at the very end when
        // the length is a multiple of 54 bytes, but never after a padded group.
        EncodeCase{repeat("abc", 18), k72 + "\n"},
        EncodeCase{repeat("abc", 18) + "a", k72 + "\nYQ=="},
        EncodeCase{repeat("abc", 36), k72 + "\n" + k72 + "\n"},
        EncodeCase{repeat("abc", 17) + "ab", repeat("YWJj", 17) + "YWI="}));

struct DecodeCase {
  std::string text;
  std::string bytes;
  bool fails;  // the failure bit is set
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << caseText(c.text); }

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

// From the rows: whitespace and other characters outside the alphabet are skipped. A group of
// fewer than four characters yields nothing and sets failbit. Decoding stops after the first
// padded group, so "YWI=YWJj" gives "ab" without failing, while a text that starts with '=' fails.
TEST_P(Base64Decode, IsLenient) {
  int state = 0;
  EXPECT_EQ(decode(GetParam().text, &state), GetParam().bytes);
  // Only failbit is looked at. Any other bits left in the state do not matter here.
  EXPECT_EQ((state & base64<char>::failbit) != 0, GetParam().fails) << "state " << state;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(DecodeCase{"YW Jj", "abc", false}, DecodeCase{" Y\r\nW*J\tj\n", "abc", false},
                      DecodeCase{"YWJ", "", true}, DecodeCase{"YWJjYW", "abc", true},
                      DecodeCase{"YQ==", "a", false}, DecodeCase{"YQ=", "a", false},
                      DecodeCase{"YWI=", "ab", false}, DecodeCase{"YWI=YWJj", "ab", false},
                      DecodeCase{"YQ==YWJj", "a", false}, DecodeCase{"=YWJ", "", true},
                      DecodeCase{"YWJjY===", "abc", true}, DecodeCase{"", "", false},
                      DecodeCase{"!!!", "", false}));

// 37 is odd, so (n*37) & 0xFF goes through all 256 byte values in the first 256 steps. Every
// length from 1 to 300 is tried, which covers each remainder modulo 3 and several line breaks.
TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    bytes += static_cast<char>((n * 37) & 0xFF);
    EXPECT_EQ(decode(encode(bytes)), bytes) << "length " << bytes.size();
  }
}

// The same put call writing through an ostreambuf_iterator. Four bytes give one full group and one
// group padded with "==".
TEST(Base64, WritesToAStreamBuffer) {
  const std::vector<char> bytes = {'a', 'b', 'c', 'd'};
  std::ostringstream os;
  int state = 0;
  base64<char>().put(bytes.begin(), bytes.end(), std::ostreambuf_iterator<char>(os), state,
                     base64<char>::crlf());
  EXPECT_EQ(os.str(), "YWJjZA==");
}

}  // namespace
