// A one-call XML-RPC client over TLS for the Wine test of the Schannel backend: the trust
// settings from the command line, the answer or a check of a large echo on standard output, the
// library's error messages on standard error.
#include <tarnwick/XmlRpc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using namespace XmlRpc;

namespace {

int usage() {
  std::fprintf(
      stderr,
      "usage: vorlend_tls_call [--cacert FILE] [--capath DIR] [--insecure] [--echo-bytes N]\n"
      "                        [--calls N] HOST PORT METHOD [ARG...]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  const char* caFile = nullptr;
  const char* caPath = nullptr;
  bool insecure = false;
  long echoBytes = -1;
  int calls = 1;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--cacert") == 0 && i + 1 < argc) {
      caFile = argv[++i];
    } else if (std::strcmp(argv[i], "--capath") == 0 && i + 1 < argc) {
      caPath = argv[++i];
    } else if (std::strcmp(argv[i], "--insecure") == 0) {
      insecure = true;
    } else if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
      calls = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--echo-bytes") == 0 && i + 1 < argc) {
      echoBytes = std::atol(argv[++i]);
    } else {
      return usage();
    }
  }
  if (argc - i < 3) return usage();
  XmlRpcClient client(argv[i], std::atoi(argv[i + 1]), nullptr, true);
  if (caFile != nullptr) client.setTlsCaFile(caFile);
  if (caPath != nullptr) client.setTlsCaPath(caPath);
  client.setTlsInsecureNoVerify(insecure);

  XmlRpcValue params, result;
  params.setSize(0);
  std::string big;
  if (echoBytes >= 0) {
    // Every byte differs from its neighbours' so that a lost or repeated record shows.
    for (long n = 0; n < echoBytes; ++n) big += char('a' + n % 23);
    params[0] = big;
  }
  for (int a = i + 3; a < argc; ++a) params[params.size()] = std::string(argv[a]);
  // Python's server closes each connection after its answer: every call is a new session.
  for (int call = 0; call < calls; ++call)
    if (!client.execute(argv[i + 2], params, result, 60.0)) return 1;
  if (client.isFault()) {
    std::cout << "fault " << result << std::endl;
    return 2;
  }
  if (echoBytes >= 0) {
    bool same = result.getType() == XmlRpcValue::TypeArray && result.size() == 1 &&
                result[0].getType() == XmlRpcValue::TypeString && std::string(result[0]) == big;
    std::cout << (same ? "echoed " : "echo differs after ") << echoBytes << " bytes" << std::endl;
    return same ? 0 : 2;
  }
  std::cout << result << std::endl;
  return 0;
}
