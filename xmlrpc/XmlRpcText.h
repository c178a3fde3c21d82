// XML text rules shared by the scanner and the value reader and writer: what counts as
// whitespace, and the five predefined entities (internal to the library, not in XmlRpc.h).
#ifndef XMLRPC_XMLRPCTEXT_H
#define XMLRPC_XMLRPCTEXT_H

#include <cstddef>
#include <string>

namespace XmlRpc {
namespace xmltext {

// Only the six ASCII whitespace characters; never locale-dependent, never a byte >= 0x80.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Character, text after the '&', length of that text (the ';' included), in matching order.
inline constexpr char rawEntity[] = "<>&'\"";
inline constexpr const char* xmlEntity[] = {"lt;", "gt;", "amp;", "apos;", "quot;", nullptr};
inline constexpr int xmlEntLen[] = {3, 3, 4, 5, 5};

// Entity index + 1 for each byte that needs one, 0 for every other byte.
struct EntityIndex {
  unsigned char of[256];
  constexpr EntityIndex() : of() {
    for (int i = 0; rawEntity[i]; ++i)
      of[static_cast<unsigned char>(rawEntity[i])] = static_cast<unsigned char>(i + 1);
  }
};
inline constexpr EntityIndex entityIndex{};

// Appends [first, last) to out with the five characters replaced by their entities; out is
// anything with append(first, last), append(text, length) and += char.
template <class Out>
void encode(const char* first, const char* last, Out& out) {
  const char* run = first;
  for (const char* p = first; p != last; ++p) {
    const int e = entityIndex.of[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, p);
    out += '&';
    out.append(xmlEntity[e - 1], static_cast<std::size_t>(xmlEntLen[e - 1]));
    run = p + 1;
  }
  out.append(run, last);
}

// Appends [first, last) to out with the five entities replaced by their characters; with
// charRefs, numeric character references (&#65; &#x20AC;) become their UTF-8 bytes as well,
// except references to characters XML forbids (controls but tab, line feed and carriage return,
// surrogates, U+FFFE, U+FFFF, past U+10FFFF), which stay as written. Anything else after a '&'
// stays as written.
void decode(const char* first, const char* last, std::string& out, bool charRefs);

}  // namespace xmltext
}  // namespace XmlRpc

#endif  // XMLRPC_XMLRPCTEXT_H
