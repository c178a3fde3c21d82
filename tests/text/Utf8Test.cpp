// UTF-8 as the agent and the account server both check it: the bounds of each length, overlong
// forms, surrogates, values beyond U+10FFFF, cut sequences, and the characters XML cannot carry.
#include <gtest/gtest.h>

#include <string>

#include "text/Utf8.h"

namespace {

// One candidate sequence each: its length when well formed (0 when not) and its character.
const struct {
  const char* bytes;
  std::size_t length;
  char32_t c;
} kSequences[] = {
    // The first and last character of each length, and either side of the surrogates.
    {"A", 1, U'A'},
    {"\x7F", 1, 0x7F},
    {"\xC2\x80", 2, 0x80},
    {"\xDF\xBF", 2, 0x7FF},
    {"\xE0\xA0\x80", 3, 0x800},
    {"\xED\x9F\xBF", 3, 0xD7FF},
    {"\xEE\x80\x80", 3, 0xE000},
    {"\xEF\xBF\xBF", 3, 0xFFFF},
    {"\xF0\x90\x80\x80", 4, 0x10000},
    {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    // Overlong forms: fewer bytes would do.
    {"\xC0\x80", 0, 0},
    {"\xC1\xBF", 0, 0},
    {"\xE0\x80\xAF", 0, 0},
    {"\xE0\x9F\xBF", 0, 0},
    {"\xF0\x80\x80\xAF", 0, 0},
    {"\xF0\x8F\xBF\xBF", 0, 0},
    // Surrogates.
    {"\xED\xA0\x80", 0, 0},
    {"\xED\xBF\xBF", 0, 0},
    // Beyond U+10FFFF, and the leading bytes of the old five- and six-byte forms.
    {"\xF4\x90\x80\x80", 0, 0},
    {"\xF7\xBF\xBF\xBF", 0, 0},
    {"\xF8\x88\x80\x80\x80", 0, 0},
    {"\xFC\x84\x80\x80\x80\x80", 0, 0},
    {"\xFE", 0, 0},
    {"\xFF", 0, 0},
    // Cut short, by the end or by a byte that does not continue the sequence.
    {"\xC3", 0, 0},
    {"\xE2\x82", 0, 0},
    {"\xF0\x9F\x98", 0, 0},
    {"\xC3"
     "A",
     0, 0},
    {"\xE2\x82"
     "A",
     0, 0},
    {"\xF0\x9F\x98\xC3\xA9", 0, 0},
    // A continuation byte that starts nothing.
    {"\x80", 0, 0},
    {"\xBF", 0, 0},
};

TEST(Utf8, ReadsOnlyWellFormedSequences) {
  for (const auto& row : kSequences) {
    const std::string bytes = row.bytes;
    SCOPED_TRACE(bytes);
    char32_t c = 0;
    EXPECT_EQ(text::Utf8SequenceAt(bytes, 0, c), row.length);
    if (row.length != 0) {
      EXPECT_EQ(c, row.c);
    }
    EXPECT_EQ(text::IsUtf8(bytes), row.length == bytes.size());
    EXPECT_EQ(text::IsUtf8("ok " + bytes + " ok"), row.length == bytes.size());
  }
}

TEST(Utf8, WritesEachCharacterAsItsSequence) {
  for (const auto& row : kSequences) {
    if (row.length == 0) continue;
    std::string out = "x";
    text::AppendUtf8(out, row.c);
    EXPECT_EQ(out, std::string("x") + row.bytes);
  }
  EXPECT_TRUE(text::IsUtf8(""));
}

TEST(Utf8, CharactersXmlCannotCarry) {
  const struct {
    char32_t c;
    bool forbidden;
  } cases[] = {
      {0x00, true},     {0x01, true},      {0x08, true},
      {U'\t', false},   {U'\n', false},    {0x0B, true},
      {0x0C, true},     {U'\r', false},    {0x1B, true},
      {0x1F, true},     {U' ', false},     {0x7F, false},
      {0x85, false},    {0xD7FF, false},   {0xD800, true},
      {0xDFFF, true},   {0xE000, false},   {text::kReplacementCharacter, false},
      {0xFFFE, true},   {0xFFFF, true},    {0x10000, false},
      {0x1FFFE, false}, {0x10FFFF, false}, {0x110000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::IsForbiddenInXml(c.c), c.forbidden) << std::hex << static_cast<unsigned>(c.c);
  }
}

}  // namespace
