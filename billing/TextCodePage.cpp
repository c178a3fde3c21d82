// Conversions between code page 1252 and UTF-8, with '?' for whatever has no place in the other.
#include "billing/TextCodePage.h"

#include "text/CodePage1252.h"
#include "text/Utf8.h"

std::string ValidUtf8(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = text::Utf8SequenceAt(text, i, c);
    if (length == 0 || text::IsForbiddenInXml(c) || c == 0x7F) {
      out += '?';
      i += length == 0 ? 1 : length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string Utf8ToCodePage1252(const std::string& utf8) {
  return text::Utf8ToCodePage1252(utf8, '?');
}

std::string CodePage1252ToUtf8(const std::string& text) {
  return text::CodePage1252ToUtf8(text, '?');
}
