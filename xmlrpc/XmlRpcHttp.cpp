// Incremental HTTP header scan and Content-length number of the XML-RPC client and server.
#include "XmlRpcHttp.h"

#include <climits>

namespace XmlRpc {

namespace {
const char kContentLength[] = "Content-length: ";
const std::size_t kContentLengthLen = sizeof kContentLength - 1;
const char kConnection[] = "Connection: ";
const std::size_t kConnectionLen = sizeof kConnection - 1;

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

void XmlRpcHttpHeader::reset() {
  _scanned = 0;
  _lengthPos = -1;
  _connectionPos = -1;
  _bodyPos = -1;
}

bool XmlRpcHttpHeader::matchesNoCase(const std::string& s, std::size_t pos, const char* text,
                                     std::size_t n) {
  if (pos > s.size() || s.size() - pos < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lowerAscii(s[pos + i]) != lowerAscii(text[i])) return false;
  return true;
}

bool XmlRpcHttpHeader::scan(const std::string& header, bool withConnection) {
  if (_bodyPos >= 0) return true;
  const std::size_t len = header.size();
  const char* h = header.data();
  std::size_t cp = _scanned;
  for (; cp < len; ++cp) {
    std::size_t remaining = len - cp;
    if (remaining > kContentLengthLen && matchesNoCase(header, cp, kContentLength, kContentLengthLen)) {
      _lengthPos = long(cp + kContentLengthLen);
    } else if (withConnection && remaining > kConnectionLen &&
               matchesNoCase(header, cp, kConnection, kConnectionLen)) {
      _connectionPos = long(cp + kConnectionLen);
    } else if (remaining > 4 && h[cp] == '\r' && h[cp + 1] == '\n' && h[cp + 2] == '\r' &&
               h[cp + 3] == '\n') {
      _bodyPos = long(cp + 4);
      return true;
    } else if (remaining > 2 && h[cp] == '\n' && h[cp + 1] == '\n') {
      _bodyPos = long(cp + 2);
      return true;
    }
  }
  // Positions close to the end were tested without enough bytes after them: test them again
  // next time. Re-testing one that matched a field records the same value again.
  _scanned = len > kContentLengthLen ? len - kContentLengthLen : 0;
  return false;
}

long long XmlRpcHttpHeader::parseNumber(const std::string& s, std::size_t pos) {
  std::size_t i = pos;
  while (i < s.size() && isBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int digit = s[i] - '0';
    if (value > (LLONG_MAX - digit) / 10) {
      value = LLONG_MAX;
      // Skip the remaining digits: the number is already out of any useful range.
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace XmlRpc
