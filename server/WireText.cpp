// The texts answers carry: UTF-8 kept, code page 1252 converted, characters XML forbids replaced.
#include "server/WireText.h"

#include "text/CodePage1252.h"

namespace vorlend_server {

std::string WireText(const std::string& text) {
  const std::string utf8 =
      IsUtf8(text) ? text : text::CodePage1252ToUtf8(text, text::kReplacementCharacter);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    const std::size_t length = text::Utf8SequenceAt(utf8, at, c);
    // A zero length marks bytes that form no valid sequence: one U+FFFD stands for the first of
    // them and the scan moves on one byte, so the loop always advances.
    if (length == 0 || text::IsForbiddenInXml(c)) {
      text::AppendUtf8(out, text::kReplacementCharacter);
    } else {
      out.append(utf8, at, length);
    }
    at += length == 0 ? 1 : length;
  }
  return out;
}

std::string CutText(const std::string& text, std::size_t most) {
  if (text.size() <= most) return text;
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace vorlend_server
