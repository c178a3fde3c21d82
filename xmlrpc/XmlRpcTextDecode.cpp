// Decoding of XML character data: the five predefined entities and numeric character references.
#include <cstring>

#include "XmlRpcText.h"

namespace XmlRpc {
namespace xmltext {

namespace {

// Length of the reference &#...; that starts at p (p points after the '&'), with its code point
// in cp; 0 when the text there is not a numeric reference to a character we may write.
std::size_t charRef(const char* p, const char* last, unsigned long& cp) {
  if (last - p < 3 || p[0] != '#') return 0;
  const char* q = p + 1;
  const bool hex = *q == 'x';
  if (hex) ++q;
  const char* digits = q;
  unsigned long v = 0;
  for (; q != last && *q != ';'; ++q) {
    int d;
    if (*q >= '0' && *q <= '9') {
      d = *q - '0';
    } else if (hex && *q >= 'a' && *q <= 'f') {
      d = *q - 'a' + 10;
    } else if (hex && *q >= 'A' && *q <= 'F') {
      d = *q - 'A' + 10;
    } else {
      return 0;
    }
    v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    if (v > 0x10FFFF) return 0;  // also keeps the digits of a long reference from overflowing
  }
  if (q == last || q == digits) return 0;
  // Characters XML 1.0 has no place for (C0 controls other than tab, line feed and carriage
  // return, surrogates, U+FFFE and U+FFFF) stay as written: decoded, they would be written back
  // as raw bytes that no XML reader takes.
  if ((v < 0x20 && v != 0x9 && v != 0xA && v != 0xD) || (v >= 0xD800 && v <= 0xDFFF) ||
      v == 0xFFFE || v == 0xFFFF)
    return 0;
  cp = v;
  return static_cast<std::size_t>(q + 1 - p);
}

void appendUtf8(unsigned long cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void decode(const char* first, const char* last, std::string& out, bool charRefs) {
  const char* p = first;
  while (p != last) {
    const char* amp =
        static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(last - p)));
    if (!amp) break;
    out.append(p, amp);
    p = amp + 1;
    const std::size_t rest = static_cast<std::size_t>(last - p);
    int match = -1;
    for (int i = 0; xmlEntity[i] && rest > 0; ++i) {
      const std::size_t n = static_cast<std::size_t>(xmlEntLen[i]);
      if (rest >= n && std::memcmp(p, xmlEntity[i], n) == 0) {
        match = i;
        break;
      }
    }
    if (match >= 0) {
      out += rawEntity[match];
      p += xmlEntLen[match];
      continue;
    }
    unsigned long cp = 0;
    const std::size_t refLen = charRefs ? charRef(p, last, cp) : 0;
    if (refLen == 0) {
      out += '&';
    } else {
      appendUtf8(cp, out);
      p += refLen;
    }
  }
  out.append(p, last);
}

}  // namespace xmltext
}  // namespace XmlRpc
