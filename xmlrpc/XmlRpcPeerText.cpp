// Quoting of text a peer sent in the messages the server writes back.
#include "XmlRpcPeerText.h"

#include <cstddef>

namespace XmlRpc {

namespace {

// The length of the valid UTF-8 sequence of a character XML may carry that starts at p[0] (a
// byte of 0x80 or more); 0 when there is none.
std::size_t xmlCharacter(const unsigned char* p, std::size_t left) {
  std::size_t n;
  unsigned long cp;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    n = 2;
    cp = p[0] & 0x1Fu;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    n = 3;
    cp = p[0] & 0x0Fu;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    n = 4;
    cp = p[0] & 0x07u;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  // Overlong forms, surrogates, values beyond U+10FFFF, and the two non-characters XML forbids.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
    return 0;
  return n;
}

void appendEscaped(unsigned char c, std::string& out) {
  const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[c >> 4];
  out += digits[c & 0xF];
}

}  // namespace

std::string peerText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || c == '\\')
        appendEscaped(c, out);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = xmlCharacter(p + i, size - i);
    if (n == 0) {
      appendEscaped(c, out);
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace XmlRpc
