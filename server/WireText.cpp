// The texts answers carry: UTF-8 kept, code page 1252 converted, XML's forbidden controls replaced.
#include "server/WireText.h"

#include "text/CodePage1252.h"

namespace vorlend_server {

std::string WireText(const std::string& text) {
  std::string out =
      IsUtf8(text) ? text : text::CodePage1252ToUtf8(text, text::kReplacementCharacter);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (text::IsXmlControl(static_cast<unsigned char>(out[i]))) {
      out.replace(i, 1, "\xEF\xBF\xBD");
      i += 2;
    }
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
