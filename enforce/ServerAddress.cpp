// The account server's configured address: not contacted in this configuration.
#include "enforce/ServerAddress.h"

const char szHostServer[] = "[demo]";
const int nPortServer = 0;
