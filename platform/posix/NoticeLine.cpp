// Code page 1252 to UTF-8, with the escapes that keep a notice on one line.
#include "platform/posix/NoticeLine.h"

#include <cstdio>

#include "text/CodePage1252.h"
#include "text/Utf8.h"

namespace platform {

namespace {

void AppendText(std::string& out, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    // The backslash is doubled so that a literal backslash-n in a text cannot be confused with an
    // escaped line break.
    switch (byte) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    // The remaining C0 controls and DEL become \xHH; five bytes hold the backslash, the x, two hex
    // digits and the terminator (0x7F gives "\x7F").
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      // An answer of 0 from CodePage1252Char counts as undefined; byte 0 never reaches this point
      // because the loop stops at it.
      const char32_t c = text::CodePage1252Char(byte);
      text::AppendUtf8(out, c != 0 ? c : text::kReplacementCharacter);
    }
  }
}

}  // namespace

// A null title or text renders as empty, so a null title gives ": text" plus the newline.
std::string RenderNoticeLine(const char* title, const char* text) {
  std::string line;
  AppendText(line, title);
  line += ": ";
  AppendText(line, text);
  line += '\n';
  return line;
}

}  // namespace platform
