// Inside the Linux platform only: one datagram to systemd's notify socket.
#pragma once
#include <string>

namespace platform::posix {

// Sends `state` ("READY=1", "WATCHDOG=1"...) to the socket at `path` (a leading '@' names an
// abstract socket). False when the path is empty or the datagram could not be sent whole.
bool SendNotify(const std::string& path, const char* state);

}  // namespace platform::posix
