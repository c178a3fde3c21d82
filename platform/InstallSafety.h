// Whether the program about to be registered to run with the system's rights at every boot is out
// of other users' reach: anyone who may replace it, or a folder on its way, would run as the
// system.
#pragma once
#include <string>

namespace platform {

// Empty when only the system and its administrators may change `path` (the program to register,
// which need not exist yet) and every folder above it. Otherwise the first of them, from the
// program upward, that other users may change, or whose access cannot be read (it is not taken as
// safe).
std::string FindPathWritableByOthers(const char* path);

}  // namespace platform
