// The installation check on Linux. Ownership and modes of the path are not examined here yet:
// every path passes, as before the check existed.
#include "platform/InstallSafety.h"

namespace platform {

std::string FindPathWritableByOthers(const char* /*path*/) { return std::string(); }

}  // namespace platform
