// Scratch folders: one prefix for all of them, so a removal can never reach outside.
#include "support/TempDir.h"

#include <cstdlib>

namespace {
const char kPrefix[] = "/tmp/vorlend-e2e-";
}  // namespace

std::string MakeTempDir() {
  std::string dir = std::string(kPrefix) + "XXXXXX";
  return mkdtemp(dir.data()) ? dir : "";
}

void RemoveTree(const std::string& dir) {
  if (dir.rfind(kPrefix, 0) != 0) return;
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) {
  }
}
