// Inside the Linux platform only: who may change a path, judged from the owner and mode of each
// entry on it, as sshd's StrictModes judges the files it trusts.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::posix {

struct PathEntry {
  std::string path;
  bool exists = true;
  uid_t owner = 0;
  mode_t mode = 0;
};

// `entries` runs from the program (first; it need not exist) up to "/" (last). Answers the first
// entry that a user other than root may change (replace, rename, or write into), or "" when
// there is none. An entry must be root's and writable by nobody else; a folder that others may
// write (such as /tmp) is still safe when it is root's, sticky, and the entry below it exists:
// the sticky bit keeps others from renaming or removing root's entries in it.
std::string FirstEntryOthersMayChange(const std::vector<PathEntry>& entries);

}  // namespace platform::posix
