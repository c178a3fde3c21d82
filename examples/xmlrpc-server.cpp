// Example XML-RPC server: a few demonstration methods (sample.add, echo, sample.fault) with
// introspection enabled, on the port given (0 picks a free one, printed on the first line);
// over TLS, behind a login and with a folder of pages when asked.
#include <tarnwick/Version.h>
#include <tarnwick/XmlRpc.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace XmlRpc;

namespace {

// sample.add(int, int): their sum, or a fault when it does not fit in an int.
class SampleAdd : public XmlRpcServerMethod {
public:
  // Each method object is built with the server it belongs to; main keeps all three on its stack
  // for as long as the server works.
  explicit SampleAdd(XmlRpcServer* s) : XmlRpcServerMethod("sample.add", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    // Anything but exactly two ints, including no params at all, is refused with code -1.
    if (params.getType() != XmlRpcValue::TypeArray || params.size() != 2 ||
        params[0].getType() != XmlRpcValue::TypeInt || params[1].getType() != XmlRpcValue::TypeInt)
      throw XmlRpcException("sample.add: expected two ints", -1);
    // Widened before adding so the sum cannot overflow: 2147483647 + 1 gives 2147483648 in long
    // long, which the range test then refuses.
    long long sum = static_cast<long long>(int(params[0])) + int(params[1]);
    if (sum < INT_MIN || sum > INT_MAX)
      throw XmlRpcException("sample.add: the sum does not fit in a 32-bit int", -1);
    result = int(sum);
  }
  std::string help() override { return "Add two ints and return their sum"; }
};

// echo(...): its parameters, as an array.
class Echo : public XmlRpcServerMethod {
public:
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    // An invalid params value gives an empty array instead of an invalid result.
    if (params.valid())
      result = params;
    else
      result.setSize(0);
  }
  std::string help() override { return "Return the parameters as an array"; }
};

// sample.fault(string message, int code): a fault with that message and code.
class SampleFault : public XmlRpcServerMethod {
public:
  explicit SampleFault(XmlRpcServer* s) : XmlRpcServerMethod("sample.fault", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& /*result*/) override {
    if (params.getType() != XmlRpcValue::TypeArray || params.size() != 2 ||
        params[0].getType() != XmlRpcValue::TypeString ||
        params[1].getType() != XmlRpcValue::TypeInt)
      throw XmlRpcException("sample.fault: expected a string and an int", -1);
    // The first param becomes the fault's message and the second its code, so the caller chooses
    // both.
    throw XmlRpcException(params[0], int(params[1]));
  }
  std::string help() override { return "Answer with a fault of the given message and code"; }
};

const char kUsage[] =
    "usage: xmlrpc-server --port N [--bind ADDRESS] [--cert FILE --key FILE] [--user NAME]\n"
    "                     [--pages DIR] [--verbosity LEVEL]\n"
    "\n"
    "Serves the demonstration methods sample.add, echo and sample.fault, with introspection\n"
    "(system.listMethods, system.methodHelp) and system.multicall, until it is stopped.\n"
    "\n"
    "  --port N          the TCP port (0: a free one); the first line printed is\n"
    "                    \"listening on port N\"\n"
    "  --bind ADDRESS    listen on this local IPv4 address or name only (default: all)\n"
    "  --cert FILE       serve HTTPS with this PEM certificate chain (with --key)\n"
    "  --key FILE        the PEM private key of --cert\n"
    "  --user NAME       ask every caller for this HTTP Basic login; the password is taken\n"
    "                    from the environment variable XMLRPC_PASSWORD\n"
    "  --pages DIR       serve the files of DIR read-only to GET and HEAD (index.html for /)\n"
    "  --verbosity N     the library's trace level (0 to 5)\n"
    "  --help            this text\n"
    "  --version         the program's and the library's version\n"
    "\n"
    "Exit codes: 1 when the port or the certificate cannot be had, 64 on a usage error.\n";

// The short form on standard error; 64 is the usage exit code named in kUsage.
int usage() {
  std::fprintf(stderr,
               "usage: xmlrpc-server --port N [--bind ADDRESS] [--cert FILE --key FILE] "
               "[--user NAME] [--pages DIR] [--verbosity LEVEL]\n"
               "(xmlrpc-server --help tells more)\n");
  return 64;
}

// Whether an option that takes a non-empty value has one.
bool hasValue(int i, int argc, char** argv) { return i + 1 < argc && *argv[i + 1] != '\0'; }

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string address, cert, key, user, pages;
  // Options are taken in order and the first bad one ends the run, so "--bad --help" exits 64
  // without printing help.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("xmlrpc-server (%s)\n", XMLRPC_VERSION);
      return 0;
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      // Empty text and trailing characters such as "80x" are refused; 0 is allowed and asks for a
      // free port.
      if (*argv[i] == '\0' || *end != '\0' || p < 0 || p > 65535) return usage();
      port = int(p);
    } else if (std::strcmp(argv[i], "--bind") == 0 && i + 1 < argc && *argv[i + 1] != '\0') {
      address = argv[++i];
    } else if (std::strcmp(argv[i], "--cert") == 0 && hasValue(i, argc, argv)) {
      cert = argv[++i];
    } else if (std::strcmp(argv[i], "--key") == 0 && hasValue(i, argc, argv)) {
      key = argv[++i];
    } else if (std::strcmp(argv[i], "--user") == 0 && hasValue(i, argc, argv)) {
      user = argv[++i];
    } else if (std::strcmp(argv[i], "--pages") == 0 && hasValue(i, argc, argv)) {
      pages = argv[++i];
    } else if (std::strcmp(argv[i], "--verbosity") == 0 && i + 1 < argc) {
      // atoi gives 0 for text that is not a number; no range is checked here.
      setVerbosity(std::atoi(argv[++i]));
    } else {
      return usage();
    }
  }
  // -1 means --port never came; a certificate without its key, or the reverse, is refused as well.
  if (port < 0 || cert.empty() != key.empty()) return usage();
  // The password never goes on the command line, where every user of the machine can read it.
  const char* password = std::getenv("XMLRPC_PASSWORD");
  // An empty XMLRPC_PASSWORD is refused like a missing one.
  if (!user.empty() && (password == nullptr || *password == '\0')) {
    std::fprintf(stderr,
                 "xmlrpc-server: --user needs the password in the environment variable "
                 "XMLRPC_PASSWORD\n");
    return 64;
  }

  XmlRpcServer server;
  SampleAdd add(&server);
  Echo echo(&server);
  SampleFault fault(&server);
  server.enableIntrospection(true);
  // A certificate that cannot be loaded ends the run with 1, before any port is taken.
  if (!cert.empty() && !server.setTlsCertificate(cert, key)) return 1;
  if (!user.empty()) {
    // The password is copied into a string the lambda captures by value, so the check keeps its
    // own copy of the text.
    const std::string expected = password;
    server.setAuthenticator(
        [user, expected](const std::string& name, const std::string& given, XmlRpcCallContext&) {
          // Both compared in full, so that the time taken tells nothing of which one differed.
          bool sameUser = XmlRpcUtil::constantTimeEquals(name, user);
          bool samePassword = XmlRpcUtil::constantTimeEquals(given, expected);
          return sameUser && samePassword;
        });
  }
  // The folder is mounted at the root path.
  if (!pages.empty()) server.addPageFolder("/", pages);

  if (!server.bindAndListen(address, port, 1024)) return 1;
  // getPort is read after binding, so with --port 0 the line shows the port actually chosen.
  std::printf("listening on port %d\n", server.getPort());
  // Flushed at once: when stdout is a pipe it is fully buffered, and a reader waiting for this
  // line would otherwise wait.
  std::fflush(stdout);

  // The program stays here serving calls; main returns 0 only if work returns.
  server.work(-1.0);
  return 0;
}
