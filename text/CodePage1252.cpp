// Code page 1252's characters (the table of 0x80..0x9F) both ways, and whole texts through UTF-8.
#include "text/CodePage1252.h"

#include "text/Utf8.h"

namespace text {

namespace {

// 0x00..0x7F and 0xA0..0xFF are the code points of the same number; 0 where nothing is defined.
const char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

char32_t CodePage1252Char(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

bool CodePage1252Byte(char32_t c, char& byte) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    byte = static_cast<char>(c);
    return true;
  }
  for (unsigned i = 0; i < 32; ++i) {
    if (kHigh[i] == c) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string CodePage1252ToUtf8(const std::string& text, char32_t undefined) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char byte : text) {
    const char32_t c = CodePage1252Char(static_cast<unsigned char>(byte));
    AppendUtf8(out, c != 0 || byte == '\0' ? c : undefined);
  }
  return out;
}

std::string Utf8ToCodePage1252(const std::string& utf8, char missing) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    const std::size_t length = Utf8SequenceAt(utf8, at, c);
    char byte = missing;
    out += length != 0 && CodePage1252Byte(c, byte) ? byte : missing;
    at += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace text
