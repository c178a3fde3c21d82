// Scale benchmark client: opens IDLE connections to an XML-RPC server, each answered once (so
// that the server holds every one of them), then times CALLS sequential sample.add calls on one
// more connection while the others stay open and quiet.
// Usage: xmlrpc_idle_calls HOST PORT IDLE CALLS
// Prints: idle=N open_s=S median_us=M p99_us=P
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kBody =
    "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>sample.add</methodName>\r\n"
    "<params><param><value><i4>2</i4></value></param>"
    "<param><value><i4>40</i4></value></param></params></methodCall>\r\n";

std::string request() {
  return "POST /RPC2 HTTP/1.1\r\nHost: bench\r\nContent-Type: text/xml\r\nContent-length: " +
         std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
}

int connectTo(const char* host, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int on = 1;
  // Without Nagle's algorithm each small request goes out at once instead of waiting for an
  // acknowledgement, which would otherwise add delay to every timed call.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // HOST must be a dotted IPv4 address, the only form inet_pton parses for AF_INET.
  inet_pton(AF_INET, host, &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  for (std::size_t done = 0; done < s.size();) {
    // send may write only part of the text, hence the loop; MSG_NOSIGNAL makes a closed peer
    // return an error instead of raising SIGPIPE.
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Reads one whole response (header and the body of its Content-length).
bool readResponse(int fd) {
  std::string in;
  char buf[4096];
  for (;;) {
    // Waits for the blank line ending the header, then takes the length from a Content-length
    // field found before it, since a match inside the body must not count.
    std::size_t end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t cl = in.find("Content-length: ");
      if (cl == std::string::npos) cl = in.find("Content-Length: ");
      if (cl == std::string::npos || cl > end) return false;
      // 16 is the length of "Content-length: ". With the header ending at offset 100 and a length
      // of 50, the response is whole once 154 bytes are held; any bytes past that are dropped with
      // the buffer.
      std::size_t length = std::strtoul(in.c_str() + cl + 16, nullptr, 10);
      if (in.size() >= end + 4 + length) return true;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // recv returns 0 when the server closes the connection, so an early close counts as a failure.
    if (n <= 0) return false;
    in.append(buf, std::size_t(n));
  }
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: xmlrpc_idle_calls HOST PORT IDLE CALLS\n");
    return 64;
  }
  const char* host = argv[1];
  int port = std::atoi(argv[2]);
  int idle = std::atoi(argv[3]);
  int calls = std::atoi(argv[4]);
  const std::string req = request();

  auto t0 = std::chrono::steady_clock::now();
  std::vector<int> idleFds;
  // Every request is sent before any answer is read, so all IDLE connections are open at once.
  for (int i = 0; i < idle; ++i) {
    int fd = connectTo(host, port);
    if (fd < 0 || !sendAll(fd, req)) {
      std::fprintf(stderr, "connection %d failed\n", i);
      return 1;
    }
    idleFds.push_back(fd);
  }
  for (int i = 0; i < idle; ++i)
    if (!readResponse(idleFds[std::size_t(i)])) {
      std::fprintf(stderr, "no answer on connection %d\n", i);
      return 1;
    }
  // Covers connecting, sending and reading every answer.
  double openSeconds = since(t0);

  int fd = connectTo(host, port);
  if (fd < 0) return 1;
  std::vector<double> us;
  const int kWarmUp = 100;
  // The first kWarmUp calls are made but not timed.
  for (int i = 0; i < kWarmUp + calls; ++i) {
    auto c0 = std::chrono::steady_clock::now();
    if (!sendAll(fd, req) || !readResponse(fd)) {
      std::fprintf(stderr, "call %d failed\n", i);
      return 1;
    }
    if (i >= kWarmUp) us.push_back(since(c0) * 1e6);
  }
  std::sort(us.begin(), us.end());
  // For 1000 timed calls the p99 is element 990 of the sorted times.
  std::printf("idle=%d open_s=%.3f median_us=%.1f p99_us=%.1f\n", idle, openSeconds,
              us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]);
  ::close(fd);
  for (int f : idleFds) ::close(f);
  return 0;
}
