// The current directory and the service command's spelling (platform/Paths.h), settable by tests.
#pragma once
#include <string>

namespace fake::paths {

// Defaults: "/opt/vorlend", '/', "vorlend". An empty directory makes the lookup fail.
void SetCurrentDirectory(const std::string& dir);
void SetSpelling(char separator, const std::string& executableName);
// The running program's folder (default "/opt/vorlend"; empty: unknown).
void SetProgramFolder(const std::string& dir);

void Reset();

}  // namespace fake::paths
