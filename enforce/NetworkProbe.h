// Whether the account server (szHostServer:nPortServer) can be reached over TCP.
#pragma once

// One connection attempt; true when it could be opened.
bool CheckNetwork();
// Up to three attempts 1000 ms apart, true at the first success; after the third failure the
// "Service indisponible" notice and a 2000 ms pause. timeout is not consulted.
bool CheckNetwork(unsigned long timeout);
