// Example XML-RPC client: calls one method and prints the result's text form, or the fault.
// Arguments are typed by their look: 42 int, 1.5 double, true/false boolean, else a string;
// a "string:" prefix keeps an argument a string.
#include <tarnwick/XmlRpc.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

using namespace XmlRpc;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: xmlrpc-call [--ssl] [--login L --password P] [--uri U] [--timeout SECONDS]\n"
               "                   [--verbosity LEVEL] HOST PORT METHOD [ARG...]\n");
  return 64;
}

XmlRpcValue argumentValue(const char* arg) {
  if (std::strncmp(arg, "string:", 7) == 0) return XmlRpcValue(std::string(arg + 7));
  if (std::strcmp(arg, "true") == 0) return XmlRpcValue(true);
  if (std::strcmp(arg, "false") == 0) return XmlRpcValue(false);
  if (*arg != '\0') {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(arg, &end, 10);
    if (*end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX) return XmlRpcValue(int(n));
    end = nullptr;
    double d = std::strtod(arg, &end);
    if (*end == '\0' && errno == 0) return XmlRpcValue(d);
  }
  return XmlRpcValue(std::string(arg));
}

}  // namespace

int main(int argc, char** argv) {
  bool ssl = false;
  const char* login = nullptr;
  const char* password = nullptr;
  const char* uri = nullptr;
  double timeout = -1.0;

  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--ssl") == 0) {
      ssl = true;
    } else if (std::strcmp(argv[i], "--login") == 0 && i + 1 < argc) {
      login = argv[++i];
    } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      password = argv[++i];
    } else if (std::strcmp(argv[i], "--uri") == 0 && i + 1 < argc) {
      uri = argv[++i];
    } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--verbosity") == 0 && i + 1 < argc) {
      setVerbosity(std::atoi(argv[++i]));
    } else {
      return usage();
    }
  }
  if (argc - i < 3 || (password != nullptr && login == nullptr)) return usage();
  const char* host = argv[i];
  char* end = nullptr;
  long port = std::strtol(argv[i + 1], &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535) return usage();
  const char* method = argv[i + 2];

  XmlRpcValue params;
  params.setSize(0);
  for (int a = i + 3; a < argc; ++a) params[a - i - 3] = argumentValue(argv[a]);

  std::unique_ptr<XmlRpcClient> client(
      login != nullptr ? new XmlRpcClient(host, int(port), login, password ? password : "", uri, ssl)
                       : new XmlRpcClient(host, int(port), uri, ssl));

  XmlRpcValue result;
  if (!client->execute(method, params, result, timeout)) return 1;
  if (client->isFault()) {
    int code = result.hasMember("faultCode") && result["faultCode"].getType() == XmlRpcValue::TypeInt
                   ? int(result["faultCode"])
                   : 0;
    std::string text = result.hasMember("faultString") &&
                               result["faultString"].getType() == XmlRpcValue::TypeString
                           ? std::string(result["faultString"])
                           : std::string();
    std::cout << "fault " << code << ": " << text << std::endl;
    return 2;
  }
  std::cout << result << std::endl;
  return 0;
}
