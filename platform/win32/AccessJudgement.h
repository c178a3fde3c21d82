// Inside the Windows platform only: the walk of the installation check from a file up to its
// drive, shared by the check of the program and the check of the agent's secret files.
#pragma once
#include <string>

#include "platform/common/AccessList.h"

namespace platform {

// The first of `path` (judged in role `first`; only a missing Program is let pass) and the folders
// above it that ordinary users may reach, or whose access cannot be read; "" when there is none.
std::string FindPathOthersMayReach(const char* path, common::PathRole first);

}  // namespace platform
