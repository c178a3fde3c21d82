// xmlrpc-c's Abyss server answering sample.add(int, int) on a free loopback port: the peer our
// server is measured against. Prints "listening on port N" first, then serves until killed.
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/registry.hpp>
#include <xmlrpc-c/server_abyss.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace {

class SampleAdd : public xmlrpc_c::method {
public:
  void execute(xmlrpc_c::paramList const& params, xmlrpc_c::value* const result) override {
    int a = params.getInt(0);
    int b = params.getInt(1);
    params.verifyEnd(2);
    *result = xmlrpc_c::value_int(a + b);
  }
};

}  // namespace

int main() {
  // Abyss takes a bound socket; binding it here lets the system pick the port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("bind");
    return 1;
  }

  xmlrpc_c::registry registry;
  registry.addMethod("sample.add", new SampleAdd);
  // Enough connections and requests per connection that keep-alive holds for every wrk client.
  xmlrpc_c::serverAbyss server(xmlrpc_c::serverAbyss::constrOpt()
                                   .registryP(&registry)
                                   .socketFd(fd)
                                   .maxConn(1024)
                                   .maxConnBacklog(1024)
                                   .keepaliveTimeout(60)
                                   .keepaliveMaxConn(1000000000)
                                   .timeout(60));
  std::printf("listening on port %d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  server.run();
  return 0;
}
