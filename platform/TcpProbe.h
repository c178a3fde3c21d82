// Whether a TCP server can be reached: one blocking connection attempt.
#pragma once

namespace platform {

// Connects to the IPv4 address in dotted text at port; true when the connection was opened (it is
// closed again at once). Text that is not an address, a port outside 1..65535, or any failure of
// the socket or the connection answers false. Only the system's own connection time-out bounds
// the wait.
bool ProbeTcpConnect(const char* dottedAddress, int port);

}  // namespace platform
