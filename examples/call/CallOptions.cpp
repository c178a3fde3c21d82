// Reading of xmlrpc-call's command line. Options come before the URL; whatever follows the
// method is an argument, even when it starts with a dash.
#include "CallOptions.h"

#include <cmath>
#include <cstdlib>

#include "CallArgument.h"
#include "CallNumber.h"
#include "CallUrl.h"

namespace xmlrpc_call {

namespace {

// A time limit in seconds: a finite, non-negative decimal number; 0 means none.
bool readTimeout(const std::string& text, double& timeout) {
  double seconds = 0;
  // readDouble already refuses hex, inf and nan, so only a negative value is refused here.
  if (!readDouble(text, seconds) || seconds < 0) return false;
  // 0 becomes -1.0, which CallOptions takes as no limit, so "--timeout 0" waits with no limit;
  // "2.5" stays 2.5.
  timeout = seconds == 0 ? -1.0 : seconds;
  return true;
}

}  // namespace

std::string callUsage() {
  return "usage: xmlrpc-call [OPTIONS] URL METHOD [ARG...]\n"
         "       xmlrpc-call [OPTIONS] HOST PORT METHOD [ARG...]\n"
         "\n"
         "Calls METHOD on an XML-RPC server and prints its result.\n"
         "URL: http[s]://[user[:password]@]host[:port][/path]\n"
         "     (port 80 or 443 by default, path /RPC2; %40 and %3A escape '@' and ':')\n"
         "\n"
         "Options:\n"
         "  --help             this text\n"
         "  --version          the program's and the library's version\n"
         "  --timeout S        give up after S seconds (default 30; 0: wait for ever)\n"
         "  --cacert FILE      trust the CA certificates of this PEM file instead of the\n"
         "                     system's store (https)\n"
         "  --insecure         do not verify the server's certificate (https; for tests only)\n"
         "  --login L          user name for Basic authentication\n"
         "  --password P       its password; else the URL's, else $XMLRPC_PASSWORD\n"
         "  --json             print the result as JSON\n"
         "  --ssl, --uri PATH  with HOST PORT: use TLS, call PATH instead of /RPC2\n"
         "  --verbosity N      the library's trace level (0 to 5)\n"
         "\n"
         "Arguments are typed by their look: 42 int, 1.5 double, true/false boolean,\n"
         "[...] and {...} JSON arrays and structs, anything else a string. A prefix says the\n"
         "type outright: string: int: double: bool: base64: (base64 text) date:\n"
         "(2026-03-14T10:20:30).\n"
         "\n"
         "Output: the result on standard output (strings and dates as they are, arrays and\n"
         "structs as JSON; everything as JSON with --json); a fault as \"fault CODE: STRING\"\n"
         "on standard error.\n"
         "\n"
         "Exit codes: 0 result, 1 transport failure, 2 fault, 64 usage error.\n";
}

// Options run until the first argument not starting with "--" (a single dash is no option) or
// until a "--", which is dropped. Then come a URL or HOST PORT, the method and the arguments.
// options is reset first, so nothing from an earlier call survives.
bool parseCallOptions(const std::vector<std::string>& args, const char* envPassword,
                      CallOptions& options, std::string& error) {
  options = CallOptions();
  bool ssl = false;
  bool hasPassword = false;
  std::string uri;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string name = args[i];
    if (name == "--") {
      ++i;
      break;
    }
    if (name.compare(0, 2, "--") != 0) break;
    // --name=value or --name value
    std::string value;
    bool inlineValue = false;
    // The text after '=' is kept even when empty, so "--cacert=" reaches the empty-file check.
    std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.erase(eq);
      inlineValue = true;
    }
    // For switches: "--json=1" is refused rather than ignored.
    auto flag = [&]() {
      if (inlineValue) error = name + " takes no value";
      return !inlineValue;
    };
    // An inline value is used as it stands. Otherwise the next argument is taken whatever it looks
    // like, so "--login --json" sets the login to "--json".
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    // --help and --version end the reading at once; later arguments are not checked.
    if (name == "--help") {
      options.action = CallOptions::Help;
      return true;
    } else if (name == "--version") {
      options.action = CallOptions::Version;
      return true;
    } else if (name == "--insecure") {
      if (!flag()) return false;
      options.insecure = true;
    } else if (name == "--json") {
      if (!flag()) return false;
      options.json = true;
    } else if (name == "--ssl") {
      if (!flag()) return false;
      ssl = true;
    } else if (name == "--timeout") {
      if (!takeValue()) return false;
      if (!readTimeout(value, options.timeout)) {
        error = "--timeout expects a non-negative number of seconds, not '" + value + "'";
        return false;
      }
    } else if (name == "--cacert") {
      if (!takeValue()) return false;
      if (value.empty()) {
        error = "--cacert needs a file";
        return false;
      }
      options.caFile = value;
    } else if (name == "--login") {
      if (!takeValue()) return false;
      options.hasLogin = true;
      options.login = value;
    } else if (name == "--password") {
      if (!takeValue()) return false;
      hasPassword = true;
      options.password = value;
    } else if (name == "--uri") {
      if (!takeValue()) return false;
      uri = value;
    } else if (name == "--verbosity") {
      if (!takeValue()) return false;
      // readInt takes only a signed whole number, and a negative level is refused here.
      if (!readInt(value, options.verbosity) || options.verbosity < 0) {
        error = "--verbosity expects a level from 0 to 5, not '" + value + "'";
        return false;
      }
    } else {
      error = "unknown option " + name;
      return false;
    }
  }

  std::size_t methodAt;
  // A URL supplies host, port, path and possibly credentials. A login or password given as an
  // option before it wins over the URL's, and TLS is on when either the scheme or --ssl asks for
  // it.
  if (i < args.size() && looksLikeUrl(args[i])) {
    CallUrl url;
    if (!parseCallUrl(args[i], url, error)) return false;
    options.tls = url.tls || ssl;
    options.host = url.host;
    options.port = url.port;
    options.path = url.path;
    if (url.hasLogin && !options.hasLogin) {
      options.hasLogin = true;
      options.login = url.login;
    }
    if (url.hasPassword && !hasPassword) {
      hasPassword = true;
      options.password = url.password;
    }
    methodAt = i + 1;
  } else {
    // HOST PORT METHOD needs three arguments left. i never exceeds args.size(), so the subtraction
    // cannot wrap; "localhost 8080" alone leaves 2 and fails.
    if (args.size() - i < 3) {
      error = i < args.size() ? "expected URL METHOD or HOST PORT METHOD"
                              : "expected a URL and a method";
      return false;
    }
    options.tls = ssl;
    options.host = args[i];
    options.port = parsePort(args[i + 1]);
    if (options.port < 0) {
      error = "bad port '" + args[i + 1] + "' (1 to 65535)";
      return false;
    }
    options.path = "/RPC2";
    methodAt = i + 2;
  }
  // --uri replaces the path whichever form supplied it.
  if (!uri.empty()) options.path = uri;
  if (methodAt >= args.size() || args[methodAt].empty()) {
    error = "expected a method name";
    return false;
  }
  options.method = args[methodAt];

  // Checked after the URL so that a password from the option or from the URL both count. The
  // environment's password only fills in for a login that has no other password.
  if (hasPassword && !options.hasLogin) {
    error = "a password needs a login (--login or user@ in the URL)";
    return false;
  }
  if (options.hasLogin && !hasPassword && envPassword != nullptr) options.password = envPassword;

  // Makes params an array even when no argument follows the method.
  options.params.setSize(0);
  for (std::size_t a = methodAt + 1; a < args.size(); ++a) {
    XmlRpc::XmlRpcValue value;
    std::string why;
    if (!parseArgument(args[a], value, why)) {
      // Messages number arguments from 1 after the method, while params stores them from index 0.
      error = "argument " + std::to_string(a - methodAt) + ": " + why;
      return false;
    }
    options.params[int(a - methodAt - 1)] = std::move(value);
  }
  return true;
}

}  // namespace xmlrpc_call
