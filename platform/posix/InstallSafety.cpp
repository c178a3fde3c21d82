// The installation check on Linux: the program and every folder above it, after symbolic links
// are resolved (a link is only a way to the entries that are run), by owner and mode.
#include "platform/InstallSafety.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/posix/PathOwnership.h"

namespace platform {

namespace {

std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

posix::PathEntry Examined(const std::string& path) {
  posix::PathEntry entry;
  entry.path = path;
  struct stat st;
  entry.exists = stat(path.c_str(), &st) == 0;
  if (entry.exists) {
    entry.owner = st.st_uid;
    entry.mode = st.st_mode;
  }
  return entry;
}

}  // namespace

std::string FindPathWritableByOthers(const char* path) {
  if (path == nullptr || *path != '/') return path != nullptr ? path : std::string();
  std::string program = Resolved(path);
  if (program.empty()) {
    // Not there yet: its folder, resolved, and the name it will have in it.
    const std::string given = path;
    const std::size_t slash = given.find_last_of('/');
    const std::string folder = Resolved(slash == 0 ? "/" : given.substr(0, slash));
    if (folder.empty()) return given.substr(0, slash == 0 ? 1 : slash);
    program = (folder == "/" ? "" : folder) + given.substr(slash);
  }
  std::vector<posix::PathEntry> entries;
  for (std::string at = program;;) {
    entries.push_back(Examined(at));
    if (at == "/") break;
    const std::size_t slash = at.find_last_of('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
  return posix::FirstEntryOthersMayChange(entries);
}

}  // namespace platform
