// Log lines on standard error, each written whole.
#include "server/ServerLog.h"

#include <unistd.h>

#include <cstdio>

namespace vorlend_server {

std::string LogText(const std::string& text) {
  const std::size_t shown = 64;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\"";
  if (text.size() > shown) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

void LogLine(const std::string& line) {
  const std::string whole = "vorlend-server: " + line + "\n";
  // One write per line, so lines from a busy server never interleave; the log is best effort.
  const ssize_t n = write(STDERR_FILENO, whole.data(), whole.size());
  (void)n;
}

}  // namespace vorlend_server
