// Where xmlrpc-call sends its call: the URL http[s]://[user[:password]@]host[:port][/path] read
// into its parts.
#ifndef EXAMPLES_CALL_CALLURL_H
#define EXAMPLES_CALL_CALLURL_H

#include <string>

namespace xmlrpc_call {

struct CallUrl {
  bool tls = false;
  std::string host;
  int port = 0;      // 80 or 443 when the URL names none
  std::string path;  // "/RPC2" when the URL has none
  bool hasLogin = false;
  std::string login;  // percent-escapes decoded
  bool hasPassword = false;
  std::string password;
};

// Whether the text is written as a URL (a scheme before "://") rather than a bare host name.
bool looksLikeUrl(const std::string& text);

// Reads the URL; false with the reason in error when it is not one this client can call.
bool parseCallUrl(const std::string& text, CallUrl& url, std::string& error);

// A TCP port written in decimal, 1 to 65535; -1 for anything else.
int parsePort(const std::string& text);

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLURL_H
