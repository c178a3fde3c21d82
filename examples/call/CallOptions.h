// xmlrpc-call's command line: options, the URL (or the older HOST PORT), the method and its
// typed arguments, read into one plain structure; and the usage text that documents them.
#ifndef EXAMPLES_CALL_CALLOPTIONS_H
#define EXAMPLES_CALL_CALLOPTIONS_H

#include <tarnwick/XmlRpcValue.h>

#include <string>
#include <vector>

namespace xmlrpc_call {

// Exit codes of xmlrpc-call.
enum ExitCode { ExitResult = 0, ExitTransport = 1, ExitFault = 2, ExitUsage = 64 };

struct CallOptions {
  enum Action { Call, Help, Version };
  Action action = Call;

  bool tls = false;
  std::string host;
  int port = 0;
  std::string path;
  bool hasLogin = false;
  std::string login;
  std::string password;

  double timeout = 30.0;  // seconds; negative: no limit
  std::string caFile;     // trusted instead of the system's store when not empty
  bool insecure = false;  // no verification of the server's certificate
  bool json = false;
  int verbosity = -1;  // the library's default when negative

  std::string method;
  XmlRpc::XmlRpcValue params;  // always an array
};

// Reads the arguments after the program name. envPassword is XMLRPC_PASSWORD (null if unset),
// used when a login has no password from the command line or the URL. False with the reason
// in error on a usage error.
bool parseCallOptions(const std::vector<std::string>& args, const char* envPassword,
                      CallOptions& options, std::string& error);

// The full usage text, printed by --help.
std::string callUsage();

}  // namespace xmlrpc_call

#endif  // EXAMPLES_CALL_CALLOPTIONS_H
