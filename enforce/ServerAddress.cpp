// The account server's address: the demo's until a station configuration names a server.
#include "enforce/ServerAddress.h"

#include <cstdio>

char szHostServer[kServerHostCapacity] = "[demo]";
int nPortServer = 0;

void SetServerAddress(const char* host, int port) {
  std::snprintf(szHostServer, sizeof szHostServer, "%s", host != nullptr ? host : "");
  nPortServer = port;
}
