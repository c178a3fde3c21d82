// The ownership and mode rules for a path that root will run from.
#include "platform/posix/PathOwnership.h"

#include <sys/stat.h>

namespace platform::posix {

std::string FirstEntryOthersMayChange(const std::vector<PathEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PathEntry& entry = entries[i];
    // A program not there yet is only as safe as the folder it would be put in.
    if (i == 0 && !entry.exists) continue;
    if (!entry.exists || entry.owner != 0) return entry.path;
    if ((entry.mode & (S_IWGRP | S_IWOTH)) == 0) continue;
    const bool guardsWhatIsBelow =
        i > 0 && entries[i - 1].exists && S_ISDIR(entry.mode) && (entry.mode & S_ISVTX) != 0;
    if (!guardsWhatIsBelow) return entry.path;
  }
  return std::string();
}

}  // namespace platform::posix
