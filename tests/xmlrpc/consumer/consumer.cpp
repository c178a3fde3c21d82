// A user's first program on the installed Tarnwick: calls sample.add(2, 3) on the server at
// HOST PORT and exits 0 only when the answer is the int 5. Prints what it found otherwise.
#include <tarnwick/Version.h>
#include <tarnwick/XmlRpc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(TARNWICK_VERSION_MAJOR) || !defined(TARNWICK_HAS_TLS)
#error "tarnwick/Version.h lacks the version or the TLS fact"
#endif
#if __has_include(<tarnwick/XmlRpcText.h>)
#error "an internal header was installed"
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarnwick-consumer HOST PORT\n");
    return 64;
  }
  if (std::strncmp(XmlRpc::XMLRPC_VERSION, "Tarnwick ", 9) != 0) {
    std::fprintf(stderr, "unexpected version text %s\n", XmlRpc::XMLRPC_VERSION);
    return 1;
  }
  XmlRpc::XmlRpcClient client(argv[1], std::atoi(argv[2]));
  XmlRpc::XmlRpcValue params, result;
  params[0] = 2;
  params[1] = 3;
  if (!client.execute("sample.add", params, result, 10.0)) {
    std::fprintf(stderr, "the call failed\n");
    return 1;
  }
  if (client.isFault() || result.getType() != XmlRpc::XmlRpcValue::TypeInt || int(result) != 5) {
    std::fprintf(stderr, "unexpected answer %s\n", result.toXml().c_str());
    return 1;
  }
  std::printf("%s (TLS %d): sample.add(2, 3) = 5\n", XmlRpc::XMLRPC_VERSION, TARNWICK_HAS_TLS);
  return 0;
}
