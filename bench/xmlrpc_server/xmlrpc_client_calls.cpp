// Calls per second of our client: sample.add(2, 40) on one kept-open connection, one call after
// another, for the given number of seconds. Prints one "RESULT" line.
#include <tarnwick/XmlRpc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace XmlRpc;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: xmlrpc_client_calls HOST PORT SECONDS\n");
    return 64;
  }
  XmlRpcClient client(argv[1], std::atoi(argv[2]));
  double seconds = std::atof(argv[3]);
  XmlRpcValue params, result;
  params[0] = 2;
  params[1] = 40;

  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  long calls = 0;
  while (clock::now() < end) {
    if (!client.execute("sample.add", params, result) || client.isFault() || int(result) != 42) {
      std::fprintf(stderr, "call %ld failed\n", calls);
      return 1;
    }
    ++calls;
  }
  double elapsed = std::chrono::duration<double>(clock::now() - start).count();
  std::printf("RESULT calls=%ld seconds=%.3f rate=%.1f\n", calls, elapsed, calls / elapsed);
  return 0;
}
