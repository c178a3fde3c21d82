// Customer texts in code page 1252 and the server's UTF-8, both ways, and the text an XML-RPC
// string may carry.
#include <gtest/gtest.h>

#include <string>

#include "billing/TextCodePage.h"

namespace {

TEST(TextCodePage, FromUtf8) {
  const struct {
    std::string utf8;
    std::string cp1252;
  } cases[] = {
      {"plain", "plain"},
      {"D\xC3\xA9mineur \xC3\xA0 22h", "D\xE9mineur \xE0 22h"},
      {"\xE2\x82\xAC 5 \xE2\x80\x99", "\x80 5 \x92"},  // euro sign, right quote
      {"\xE4\xB8\xAD", "?"},                           // not in the code page
      {"\xC3", "?"},                                   // cut
      {"\xC0\xAF", "??"},                              // overlong
      {"\xED\xA0\x80", "???"},                         // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCodePage1252(c.utf8), c.cp1252);
  }
}

TEST(TextCodePage, ToUtf8AndBack) {
  std::string every;
  for (int b = 1; b < 256; ++b) {
    // The five bytes the code page leaves unassigned come back as '?'.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    every += static_cast<char>(b);
  }
  EXPECT_EQ(Utf8ToCodePage1252(CodePage1252ToUtf8(every)), every);
  EXPECT_EQ(CodePage1252ToUtf8("\x81"), "?");
}

TEST(TextCodePage, ValidUtf8) {
  const struct {
    std::string text;
    std::string valid;
  } cases[] = {
      {"winword.exe", "winword.exe"},
      {"r\xC3\xA9gler\n\tfin", "r\xC3\xA9gler\n\tfin"},
      {"caf\xE9.exe", "caf?.exe"},  // a code page 1252 name
      {"a\x01"
       "b\x7F",
       "a?b?"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", "????"},  // beyond Unicode
      // Well-formed, but not characters XML allows; those beside them are.
      {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD|\xF0\x9F\xBF\xBF",
       "?|?|\xEF\xBF\xBD|\xF0\x9F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValidUtf8(c.text), c.valid);
  }
}

}  // namespace
