// Short printable one-line form of a test case's text, for the names in test listings.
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

#endif  // TESTS_XMLRPC_CASETEXT_H
