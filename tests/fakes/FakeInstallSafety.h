// The installation check (platform/InstallSafety.h), scripted: which path others may write.
#pragma once
#include <string>
#include <vector>

namespace fake::install_safety {

// The answer of every check from now on (default: empty, the path is safe).
void SetWritableByOthers(const std::string& path);
// The answer for one path only (it wins over the one above).
void SetWritableByOthersFor(const std::string& path, const std::string& answer);
std::vector<std::string> Checked();  // the paths asked about

void Reset();

}  // namespace fake::install_safety
