// Code page 1252 as the agent and the account server both read it: every byte of the upper half
// both ways, the five bytes it leaves undefined, and whole texts through UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "text/CodePage1252.h"
#include "text/Utf8.h"

namespace {

using text::kReplacementCharacter;

// Each byte from 0x80 up and its character in UTF-8; "" where the code page defines none.
const struct {
  // The raw byte, from 0x80 upward.
  unsigned char byte;
  // The row's character in UTF-8. It is empty where the code page defines no character, and
  // TheFiveUndefinedBytes counts the empty rows.
  const char* utf8;
} kUpperHalf[] = {
    {0x80, "\xE2\x82\xAC"},
    {0x81, ""},
    {0x82, "\xE2\x80\x9A"},
    {0x83, "\xC6\x92"},
    {0x84, "\xE2\x80\x9E"},
    {0x85, "\xE2\x80\xA6"},
    {0x86, "\xE2\x80\xA0"},
    {0x87, "\xE2\x80\xA1"},
    {0x88, "\xCB\x86"},
    {0x89, "\xE2\x80\xB0"},
    {0x8A, "\xC5\xA0"},
    {0x8B, "\xE2\x80\xB9"},
    {0x8C, "\xC5\x92"},
    {0x8D, ""},
    {0x8E, "\xC5\xBD"},
    {0x8F, ""},
    {0x90, ""},
    {0x91, "\xE2\x80\x98"},
    {0x92, "\xE2\x80\x99"},
    {0x93, "\xE2\x80\x9C"},
    {0x94, "\xE2\x80\x9D"},
    {0x95, "\xE2\x80\xA2"},
    {0x96, "\xE2\x80\x93"},
    {0x97, "\xE2\x80\x94"},
    {0x98, "\xCB\x9C"},
    {0x99, "\xE2\x84\xA2"},
    {0x9A, "\xC5\xA1"},
    {0x9B, "\xE2\x80\xBA"},
    {0x9C, "\xC5\x93"},
    {0x9D, ""},
    {0x9E, "\xC5\xBE"},
    {0x9F, "\xC5\xB8"},
    {0xA0, "\xC2\xA0"},
    {0xA1, "\xC2\xA1"},
    {0xA2, "\xC2\xA2"},
    {0xA3, "\xC2\xA3"},
    {0xA4, "\xC2\xA4"},
    {0xA5, "\xC2\xA5"},
    {0xA6, "\xC2\xA6"},
    {0xA7, "\xC2\xA7"},
    {0xA8, "\xC2\xA8"},
    {0xA9, "\xC2\xA9"},
    {0xAA, "\xC2\xAA"},
    {0xAB, "\xC2\xAB"},
    {0xAC, "\xC2\xAC"},
    {0xAD, "\xC2\xAD"},
    {0xAE, "\xC2\xAE"},
    {0xAF, "\xC2\xAF"},
    {0xB0, "\xC2\xB0"},
    {0xB1, "\xC2\xB1"},
    {0xB2, "\xC2\xB2"},
    {0xB3, "\xC2\xB3"},
    {0xB4, "\xC2\xB4"},
    {0xB5, "\xC2\xB5"},
    {0xB6, "\xC2\xB6"},
    {0xB7, "\xC2\xB7"},
    {0xB8, "\xC2\xB8"},
    {0xB9, "\xC2\xB9"},
    {0xBA, "\xC2\xBA"},
    {0xBB, "\xC2\xBB"},
    {0xBC, "\xC2\xBC"},
    {0xBD, "\xC2\xBD"},
    {0xBE, "\xC2\xBE"},
    {0xBF, "\xC2\xBF"},
    {0xC0, "\xC3\x80"},
    {0xC1, "\xC3\x81"},
    {0xC2, "\xC3\x82"},
    {0xC3, "\xC3\x83"},
    {0xC4, "\xC3\x84"},
    {0xC5, "\xC3\x85"},
    {0xC6, "\xC3\x86"},
    {0xC7, "\xC3\x87"},
    {0xC8, "\xC3\x88"},
    {0xC9, "\xC3\x89"},
    {0xCA, "\xC3\x8A"},
    {0xCB, "\xC3\x8B"},
    {0xCC, "\xC3\x8C"},
    {0xCD, "\xC3\x8D"},
    {0xCE, "\xC3\x8E"},
    {0xCF, "\xC3\x8F"},
    {0xD0, "\xC3\x90"},
    {0xD1, "\xC3\x91"},
    {0xD2, "\xC3\x92"},
    {0xD3, "\xC3\x93"},
    {0xD4, "\xC3\x94"},
    {0xD5, "\xC3\x95"},
    {0xD6, "\xC3\x96"},
    {0xD7, "\xC3\x97"},
    {0xD8, "\xC3\x98"},
    {0xD9, "\xC3\x99"},
    {0xDA, "\xC3\x9A"},
    {0xDB, "\xC3\x9B"},
    {0xDC, "\xC3\x9C"},
    {0xDD, "\xC3\x9D"},
    {0xDE, "\xC3\x9E"},
    {0xDF, "\xC3\x9F"},
    {0xE0, "\xC3\xA0"},
    {0xE1, "\xC3\xA1"},
    {0xE2, "\xC3\xA2"},
    {0xE3, "\xC3\xA3"},
    {0xE4, "\xC3\xA4"},
    {0xE5, "\xC3\xA5"},
    {0xE6, "\xC3\xA6"},
    {0xE7, "\xC3\xA7"},
    {0xE8, "\xC3\xA8"},
    {0xE9, "\xC3\xA9"},
    {0xEA, "\xC3\xAA"},
    {0xEB, "\xC3\xAB"},
    {0xEC, "\xC3\xAC"},
    {0xED, "\xC3\xAD"},
    {0xEE, "\xC3\xAE"},
    {0xEF, "\xC3\xAF"},
    {0xF0, "\xC3\xB0"},
    {0xF1, "\xC3\xB1"},
    {0xF2, "\xC3\xB2"},
    {0xF3, "\xC3\xB3"},
    {0xF4, "\xC3\xB4"},
    {0xF5, "\xC3\xB5"},
    {0xF6, "\xC3\xB6"},
    {0xF7, "\xC3\xB7"},
    {0xF8, "\xC3\xB8"},
    {0xF9, "\xC3\xB9"},
    {0xFA, "\xC3\xBA"},
    {0xFB, "\xC3\xBB"},
    {0xFC, "\xC3\xBC"},
    {0xFD, "\xC3\xBD"},
    {0xFE, "\xC3\xBE"},
    {0xFF, "\xC3\xBF"},
};

// For every defined byte this checks the whole-text conversions in both directions and the
// single-character functions. Each of them has to agree with the table row and with the others.
TEST(CodePage1252, EveryUpperByteBothWays) {
  for (const auto& row : kUpperHalf) {
    // The cast to char is needed because a byte at or above 0x80 does not fit a signed char's
    // positive range. The string holds exactly that one raw byte.
    const std::string byte(1, static_cast<char>(row.byte));
    const std::string utf8 = row.utf8;
    // Every failure inside this iteration is reported with the byte as a number.
    SCOPED_TRACE(static_cast<int>(row.byte));
    // Undefined bytes are left to TheFiveUndefinedBytes.
    if (utf8.empty()) continue;
    EXPECT_EQ(text::CodePage1252ToUtf8(byte, kReplacementCharacter), utf8);
    EXPECT_EQ(text::Utf8ToCodePage1252(utf8, '?'), byte);
    char32_t c = 0;
    // Utf8SequenceAt has to consume the row's whole UTF-8 string as one sequence. ASSERT stops the
    // test on a mismatch, so c is never compared while it still holds its initial 0.
    ASSERT_EQ(text::Utf8SequenceAt(utf8, 0, c), utf8.size());
    // The character read back from the UTF-8 has to be the one the code page gives for the byte.
    // CodePage1252Byte then has to map that character back to the same byte.
    EXPECT_EQ(text::CodePage1252Char(row.byte), c);
    char back = 0;
    EXPECT_TRUE(text::CodePage1252Byte(c, back));
    EXPECT_EQ(back, byte[0]);
  }
}

// Covers only the bytes with no character. Decoding them gives whatever replacement the caller
// passes, and encoding never produces them.
TEST(CodePage1252, TheFiveUndefinedBytes) {
  int undefined = 0;
  for (const auto& row : kUpperHalf) {
    // Selects only rows whose UTF-8 string is empty, that is, the bytes the code page leaves
    // undefined.
    if (*row.utf8 != '\0') continue;
    ++undefined;
    const std::string byte(1, static_cast<char>(row.byte));
    SCOPED_TRACE(static_cast<int>(row.byte));
    // CodePage1252Char reports an undefined byte as U'\0'.
    EXPECT_EQ(text::CodePage1252Char(row.byte), U'\0');
    // The replacement the caller passes is what appears in the output. Here that is
    // kReplacementCharacter in its three-byte UTF-8 form; the next check passes U'?' instead.
    EXPECT_EQ(text::CodePage1252ToUtf8(byte, kReplacementCharacter), "\xEF\xBF\xBD");
    EXPECT_EQ(text::CodePage1252ToUtf8(byte, U'?'), "?");
    // Nor does the C1 control of the same number have a byte.
    char back = 0;
    // row.byte is passed as a character value here. That means the code point with the same number
    // as the byte, which also has to fail to map to any byte.
    EXPECT_FALSE(text::CodePage1252Byte(row.byte, back));
  }
  // Guards the table itself: exactly five rows may be empty.
  EXPECT_EQ(undefined, 5);
  // The code points of two undefined bytes, written in UTF-8, each become one '?'. The space
  // between them passes through unchanged.
  EXPECT_EQ(text::Utf8ToCodePage1252("\xC2\x81 \xC2\x9D", '?'), "? ?");
}

// Whole texts, decoded with kReplacementCharacter and encoded with '?' as the fallback.
TEST(CodePage1252, TextsBothWays) {
  const struct {
    std::string cp1252, utf8;
  } cases[] = {
      {"", ""},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"D\xE9mineur \xE0 22h \x80", "D\xC3\xA9mineur \xC3\xA0 22h \xE2\x82\xAC"},
      {"\x81\x8D\x8F\x90\x9D", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // The cases cover an empty text and an embedded NUL, which the length-taking std::string
  // constructor keeps. They also cover a mixed text and the five undefined bytes in a row, each of
  // which is replaced on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp1252);
    EXPECT_EQ(text::CodePage1252ToUtf8(c.cp1252, kReplacementCharacter), c.utf8);
  }
  // Whatever the code page lacks, and every byte that is not well-formed UTF-8, is one '?' each.
  const struct {
    std::string utf8, cp1252;
  } back[] = {
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE4\xB8\xAD|\xF0\x9F\x98\x80", "?|?"},  // beyond the code page, in 3 and 4 bytes
      {"\xC0\xAF|\xED\xA0\x80", "??|???"},       // overlong, surrogate
      {"\xE2\x82", "??"},                        // cut
  };
  // The rows show that malformed input is replaced per byte and not per sequence. An overlong pair
  // gives two '?', a surrogate three and a cut sequence two. A well-formed character the code page
  // lacks gives one '?', whatever its length.
  for (const auto& c : back) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(text::Utf8ToCodePage1252(c.utf8, '?'), c.cp1252);
  }
}

}  // namespace
