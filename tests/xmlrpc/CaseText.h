// Texts of test cases: a short printable one-line form for the names in test listings, and long
// texts made of one piece repeated.
#ifndef TESTS_XMLRPC_CASETEXT_H
#define TESTS_XMLRPC_CASETEXT_H

#include <cstdio>
#include <string>

inline std::string caseText(const std::string& text) {
  std::string out;
  for (char ch : text.substr(0, 60)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return text.size() > 60 ? out + "..." : out;
}

inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

#endif  // TESTS_XMLRPC_CASETEXT_H
