// Reading of xmlrpc-call's URL. Everything a request line or a header could be bent by (blanks,
// control characters) is refused here, before the library sees the text.
#include "CallUrl.h"

#include <cctype>

namespace xmlrpc_call {

namespace {

// Value of one hex digit in either case, or -1, which percentDecode takes as a bad escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// User names and passwords may hold ':' or '@' written as %3A and %40.
bool percentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" at the end, or "%zz", fails the whole decode. For "a%40b" high
    // is 4 and low 0, so 4*16+0 = 64 is appended, the '@', and i then skips past the two digits.
    int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

bool validHostName(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
      return false;
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool looksLikeUrl(const std::string& text) { return text.find("://") != std::string::npos; }

int parsePort(const std::string& text) {
  // At most five characters keeps the long from overflowing; "080" gives 80, while "0" and "65536"
  // give -1.
  if (text.empty() || text.size() > 5) return -1;
  long port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535 ? int(port) : -1;
}

bool parseCallUrl(const std::string& text, CallUrl& url, std::string& error) {
  url = CallUrl();
  for (char c : text) {
    // The cast makes bytes above 0x7f large, so they pass; space, the control characters below it
    // and DEL are refused.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      error = "the URL holds a blank or a control character";
      return false;
    }
  }
  std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) {
    error = "not a URL: " + text;
    return false;
  }
  std::string scheme = lower(text.substr(0, schemeEnd));
  if (scheme == "http") {
    url.port = 80;
  } else if (scheme == "https") {
    url.tls = true;
    url.port = 443;
  } else {
    error = "unknown scheme '" + scheme + "' (http or https)";
    return false;
  }

  std::string rest = text.substr(schemeEnd + 3);
  std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  url.path = slash == std::string::npos ? std::string("/RPC2") : rest.substr(slash);

  // The last '@' ends the credentials: a password may hold an unescaped '@'.
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    std::string userInfo = authority.substr(0, at);
    authority.erase(0, at + 1);
    // The first ':' splits user from password, so a password may hold ':' but a user name only as
    // %3A.
    std::size_t colon = userInfo.find(':');
    url.hasLogin = true;
    if (!percentDecode(userInfo.substr(0, colon), url.login)) {
      error = "bad %-escape in the user name of the URL";
      return false;
    }
    if (colon != std::string::npos) {
      url.hasPassword = true;
      if (!percentDecode(userInfo.substr(colon + 1), url.password)) {
        error = "bad %-escape in the password of the URL";
        return false;
      }
    }
  }

  // Checked before the port is split off, since the colons of a bracketed address would be taken
  // for the port separator.
  if (!authority.empty() && authority[0] == '[') {
    error = "IPv6 addresses are not supported: " + authority;
    return false;
  }
  // The last ':' marks the port; any colon left in the host, as in "a:b:80", then fails the host
  // check.
  std::size_t colon = authority.rfind(':');
  url.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    url.port = parsePort(authority.substr(colon + 1));
    if (url.port < 0) {
      error = "bad port '" + authority.substr(colon + 1) + "' (1 to 65535)";
      return false;
    }
  }
  if (!validHostName(url.host)) {
    error = url.host.empty() ? std::string("the URL names no host")
                             : "bad host name '" + url.host + "'";
    return false;
  }
  return true;
}

}  // namespace xmlrpc_call
