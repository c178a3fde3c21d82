// Scratch folders of the end-to-end tests under /tmp, removed with everything the agent left in
// them.
#pragma once
#include <string>

// A new empty folder; "" when none could be made.
std::string MakeTempDir();
// Removes a folder MakeTempDir made, and nothing else.
void RemoveTree(const std::string& dir);
