// Reading a request's header for logins and pages. Strict on purpose: anything unusual is a
// refusal (401 or 404), never a guess.
#include "XmlRpcHttpRequest.h"

#include <cstring>

namespace XmlRpc {
namespace http_request {

namespace {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline bool isLinearSpace(char c) { return c == ' ' || c == '\t'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict base64: groups of four digits, '=' padding only at the very end.
bool decodeBase64(const std::string& in, std::string& out) {
  // Strict base64 needs whole groups of four characters, so a value with trailing blanks or a
  // missing '=' fails here or at the digit check below.
  if (in.size() % 4 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < in.size(); i += 4) {
    const bool last = i + 4 == in.size();
    int d[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = in[i + k];
      // '=' is taken only in the final group at its third or fourth place, and once padding starts
      // any later digit is refused by the check below; "QUI=" gives pad 1 and two bytes, "QQ=="
      // gives pad 2 and one byte.
      if (c == '=' && last && k >= 2) {
        ++pad;
        d[k] = 0;
        continue;
      }
      if (pad > 0 || (d[k] = base64Digit(c)) < 0) return false;
    }
    // Four 6-bit digits pack into 24 bits, high byte first; padded places count as zero, and their
    // bytes are left out by the pad tests.
    unsigned v =
        (unsigned(d[0]) << 18) | (unsigned(d[1]) << 12) | (unsigned(d[2]) << 6) | unsigned(d[3]);
    out += char((v >> 16) & 255);
    if (pad < 2) out += char((v >> 8) & 255);
    if (pad < 1) out += char(v & 255);
  }
  return true;
}

// One segment of a path with its escapes decoded; false when it may not be served.
bool decodeSegment(const char* first, const char* last, std::string& out) {
  out.clear();
  for (const char* p = first; p < last; ++p) {
    char c = *p;
    if (c == '%') {
      // An escape needs two more characters inside the segment, so a segment ending in "%4" is
      // refused.
      if (last - p < 3) return false;
      int hi = hexDigit(p[1]);
      int lo = hexDigit(p[2]);
      if (hi < 0 || lo < 0) return false;
      c = char(hi * 16 + lo);
      p += 2;
    }
    // The check comes after decoding, so "%2F" or "%5C" is refused exactly like a literal '/' or
    // '\'.
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    out += c;
  }
  return !out.empty() && out != "." && out != "..";
}

}  // namespace

bool requestLine(const std::string& header, std::string& method, std::string& target) {
  // With no newline, find gives npos and substr takes the whole header as the request line.
  std::size_t eol = header.find('\n');
  std::string line = header.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::size_t sp1 = line.find(' ');
  if (sp1 == std::string::npos || sp1 == 0) return false;
  std::size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || sp2 == sp1 + 1) return false;
  if (line.compare(sp2 + 1, 5, "HTTP/") != 0) return false;
  // A further space after the version is refused, so the line has exactly three parts: "GET /a
  // HTTP/..." gives method "GET" and target "/a".
  if (line.find(' ', sp2 + 1) != std::string::npos) return false;
  method = line.substr(0, sp1);
  target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  return true;
}

bool field(const std::string& header, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  // With no newline in the header there is no field line, and the loop never runs.
  std::size_t line = header.find('\n');  // the request line is no field
  while (line != std::string::npos) {
    ++line;
    std::size_t eol = header.find('\n', line);
    std::size_t end = eol == std::string::npos ? header.size() : eol;
    // The name must be followed directly by ':', and only the header's letters are lowered, so
    // name must be passed in lower case to match.
    if (end - line > n && header[line + n] == ':') {
      bool same = true;
      for (std::size_t i = 0; i < n && same; ++i) same = lowerAscii(header[line + i]) == name[i];
      if (same) {
        std::size_t a = line + n + 1;
        std::size_t b = end;
        while (b > a && (header[b - 1] == '\r' || isLinearSpace(header[b - 1]))) --b;
        while (a < b && isLinearSpace(header[a])) ++a;
        value.assign(header, a, b - a);
        return true;
      }
    }
    line = eol;
  }
  return false;
}

// "Basic" in any case, then at least one blank; further blanks are skipped, but trailing ones fail
// the strict base64.
bool basicCredentials(const std::string& authorization, std::string& user, std::string& password) {
  if (authorization.size() < 6) return false;
  for (std::size_t i = 0; i < 5; ++i)
    if (lowerAscii(authorization[i]) != "basic"[i]) return false;
  if (!isLinearSpace(authorization[5])) return false;
  std::size_t start = 6;
  while (start < authorization.size() && isLinearSpace(authorization[start])) ++start;
  std::string decoded;
  if (!decodeBase64(authorization.substr(start), decoded)) return false;
  // The first colon splits, so a password may contain colons but a user name cannot.
  std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  user = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return true;
}

bool pagePath(const std::string& target, std::string& path) {
  // Query and fragment are cut before decoding, so an escaped "%3F" stays inside a segment.
  std::size_t end = target.find_first_of("?#");
  if (end == std::string::npos) end = target.size();
  if (end == 0 || target[0] != '/') return false;
  path = "/";
  std::string segment;
  std::size_t at = 1;
  while (at < end) {
    std::size_t slash = target.find('/', at);
    // A '/' inside the query lies past end and does not split a segment.
    if (slash == std::string::npos || slash > end) slash = end;
    if (!decodeSegment(target.data() + at, target.data() + slash, segment)) return false;
    path += segment;
    // Separators are kept, so "/a/" gives "/a/", and "/" alone gives "/" without entering the
    // loop; "/a//b" fails on its empty segment.
    if (slash < end) path += '/';
    at = slash + 1;
  }
  return true;
}

}  // namespace http_request
}  // namespace XmlRpc
