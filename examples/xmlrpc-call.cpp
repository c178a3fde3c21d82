// Example XML-RPC client: calls one method and prints its result, or the fault on standard error.
// The command line, the typing of arguments and the output forms live in call/.
#include <tarnwick/Version.h>
#include <tarnwick/XmlRpc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "call/CallOptions.h"
#include "call/CallOutput.h"

using namespace XmlRpc;
using namespace xmlrpc_call;

int main(int argc, char** argv) {
  CallOptions options;
  std::string error;
  // argv + 1 leaves out the program name; the environment password is handed over as getenv
  // returns it, possibly null.
  if (!parseCallOptions(std::vector<std::string>(argv + 1, argv + argc),
                        std::getenv("XMLRPC_PASSWORD"), options, error)) {
    std::cerr << "xmlrpc-call: " << error << "\n(xmlrpc-call --help tells more)" << std::endl;
    return ExitUsage;
  }
  if (options.action == CallOptions::Help) {
    std::cout << callUsage();
    return ExitResult;
  }
  if (options.action == CallOptions::Version) {
    std::cout << "xmlrpc-call (" << XMLRPC_VERSION << ")" << std::endl;
    return ExitResult;
  }
  // Only a non-negative level reaches the library; otherwise its own level stays.
  if (options.verbosity >= 0) setVerbosity(options.verbosity);

  // Which constructor is used depends on hasLogin alone.
  std::unique_ptr<XmlRpcClient> client(
      options.hasLogin
          ? new XmlRpcClient(options.host.c_str(), options.port, options.login.c_str(),
                             options.password.c_str(), options.path.c_str(), options.tls)
          : new XmlRpcClient(options.host.c_str(), options.port, options.path.c_str(),
                             options.tls));
  if (!options.caFile.empty()) client->setTlsCaFile(options.caFile);
  // Called in every run, so verification is set explicitly either way.
  client->setTlsInsecureNoVerify(options.insecure);

  XmlRpcValue result;
  // A false return means the call itself failed; a server fault still returns true and is told
  // apart by isFault, with result holding the fault value.
  if (!client->execute(options.method.c_str(), options.params, result, options.timeout))
    return ExitTransport;
  if (client->isFault()) {
    std::cerr << faultText(result) << std::endl;
    return ExitFault;
  }
  std::cout << resultText(result, options.json) << std::endl;
  return ExitResult;
}
