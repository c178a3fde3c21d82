// Texts in answers: always UTF-8 that XML can carry, whatever the store or a station holds.
#include <gtest/gtest.h>

#include "server/WireText.h"

namespace vorlend_server {
namespace {

TEST(WireText, KeepsUtf8AndReadsAnythingElseAsCodePage1252) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"winword.exe", "winword.exe"},
      {"D\xE9mineur", "D\xC3\xA9mineur"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
      {"\x80 \x9C \x81", "\xE2\x82\xAC \xC5\x93 \xEF\xBF\xBD"},
      {"a\x01"
       "b\tc\nd",
       "a\xEF\xBF\xBD"
       "b\tc\nd"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                  // an overlong '/' is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor is a surrogate
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},              // nor a cut sequence
      // U+FFFE and U+FFFF are well-formed UTF-8 that XML forbids; their neighbours it keeps.
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c"},
      {"\xEF\xBF\xBD\xEF\xBF\xBC \xF0\x90\x80\x80 \xF0\x9F\xBF\xBF",
       "\xEF\xBF\xBD\xEF\xBF\xBC \xF0\x90\x80\x80 \xF0\x9F\xBF\xBF"},
      {"\x1F\xEF\xBF\xBF\t", "\xEF\xBF\xBD\xEF\xBF\xBD\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WireText(c.in), c.out) << c.in;
    EXPECT_TRUE(IsUtf8(WireText(c.in)));
  }
}

TEST(CutText, NeverCutsASequenceInTwo) {
  EXPECT_EQ(CutText("abc", 5), "abc");
  EXPECT_EQ(CutText("abcdef", 3), "abc");
  EXPECT_EQ(CutText("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(CutText("a\xE2\x9C\x93", 3), "a");
  EXPECT_EQ(CutText("a\xE2\x9C\x93", 4), "a\xE2\x9C\x93");
}

}  // namespace
}  // namespace vorlend_server
