// The account server's address: printed by the release banner, probed by the reachability check.
// "[demo]" and port 0 unless the station's configuration names a server.
#pragma once

constexpr int kServerHostCapacity = 256;
extern char szHostServer[kServerHostCapacity];
extern int nPortServer;

// Takes the configured server's host (cut to the capacity) and port.
void SetServerAddress(const char* host, int port);
