// Helper program of the transport tests: an XML-RPC server in a process left with three free
// descriptors for two seconds, then with plenty. Prints "port N", then "exhausted cpu S reports N"
// (processor seconds used and accept failures reported while exhausted), then "done".
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>

using namespace XmlRpc;

namespace {

class Increment : public XmlRpcServerMethod {
public:
  explicit Increment(XmlRpcServer* s) : XmlRpcServerMethod("inc", s) {}
  void execute(XmlRpcValue& p, XmlRpcValue& r) override { r = int(p[0]) + 1; }
};

class CountReports : public XmlRpcErrorHandler {
public:
  int count = 0;
  void error(const char* msg) override {
    if (std::strncmp(msg, "XmlRpcServer::acceptConnection: Could not accept", 48) == 0) ++count;
  }
};

double cpuSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  struct rlimit rl = {64, 64};
  if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return 2;
  CountReports reports;
  XmlRpcErrorHandler::setErrorHandler(&reports);

  XmlRpcServer server;
  Increment inc(&server);
  if (!server.bindAndListen(0, 64)) return 3;

  // One whole call, and one report, before descriptors run short: the sanitizers' type checks
  // open descriptors of their own the first time they meet a type.
  std::atomic<bool> called(false);
  std::thread caller([&] {
    XmlRpcClient client("127.0.0.1", server.getPort());
    XmlRpcValue params, result;
    params[0] = 1;
    client.execute("inc", params, result, 10.0);
    called = true;
  });
  while (!called) server.work(0.05);
  caller.join();
  server.work(0.2);  // the server lets go of that connection
  XmlRpcErrorHandler* sink = &reports;
  sink->error("XmlRpcServer::acceptConnection: Could not accept (a warm-up, not counted)");
  reports.count = 0;

  // The rest of the program holds every descriptor but three.
  std::vector<int> held;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  for (int i = 0; i < 3 && !held.empty(); ++i) {
    close(held.back());
    held.pop_back();
  }
  std::printf("port %d\n", server.getPort());
  std::fflush(stdout);

  double cpu0 = cpuSeconds();
  server.work(2.0);
  std::printf("exhausted cpu %.3f reports %d\n", cpuSeconds() - cpu0, reports.count);
  std::fflush(stdout);

  for (int fd : held) close(fd);
  server.work(3.0);
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
