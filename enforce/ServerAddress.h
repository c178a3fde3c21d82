// The account server's address as compiled in: printed by the release banner, probed by the
// reachability check.
#pragma once

extern const char szHostServer[];
extern const int nPortServer;
