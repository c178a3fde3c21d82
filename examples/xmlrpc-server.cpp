// Example XML-RPC server: a few demonstration methods (sample.add, echo, sample.fault) with
// introspection enabled, on the port given (0 picks a free one, printed on the first line).
#include <tarnwick/XmlRpc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace XmlRpc;

namespace {

// sample.add(int, int): their sum.
class SampleAdd : public XmlRpcServerMethod {
public:
  explicit SampleAdd(XmlRpcServer* s) : XmlRpcServerMethod("sample.add", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
    if (params.getType() != XmlRpcValue::TypeArray || params.size() != 2 ||
        params[0].getType() != XmlRpcValue::TypeInt || params[1].getType() != XmlRpcValue::TypeInt)
      throw XmlRpcException("sample.add: expected two ints", -1);
    result = int(params[0]) + int(params[1]);
  }
  std::string help() override { return "Add two ints and return their sum"; }
};

// echo(...): its parameters, as an array.
class Echo : public XmlRpcServerMethod {
public:
  explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
  void execute(XmlRpcValue& params, XmlRpcValue& result) override {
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
    throw XmlRpcException(params[0], int(params[1]));
  }
  std::string help() override { return "Answer with a fault of the given message and code"; }
};

int usage() {
  std::fprintf(stderr, "usage: xmlrpc-server --port N [--verbosity LEVEL]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) return usage();
      port = int(p);
    } else if (std::strcmp(argv[i], "--verbosity") == 0 && i + 1 < argc) {
      setVerbosity(std::atoi(argv[++i]));
    } else {
      return usage();
    }
  }
  if (port < 0) return usage();

  XmlRpcServer server;
  SampleAdd add(&server);
  Echo echo(&server);
  SampleFault fault(&server);
  server.enableIntrospection(true);

  if (!server.bindAndListen(port, 1024)) return 1;
  std::printf("listening on port %d\n", server.getPort());
  std::fflush(stdout);

  server.work(-1.0);
  return 0;
}
