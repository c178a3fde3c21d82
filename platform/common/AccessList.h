// Whether a Windows access list lets ordinary users change a program registered as a service, or
// a folder on its path. Portable (the entries are given as read), so it is tested everywhere.
#pragma once
#include <cstdint>
#include <vector>

namespace platform::common {

// The groups every ordinary user's logon carries; other trustees do not speak for them.
enum class Trustee { Everyone, Users, AuthenticatedUsers, Other };

struct AccessEntry {
  bool allow;        // an access-allowed entry; else access-denied (other entry types are left out)
  bool inheritOnly;  // only handed down to children: grants nothing on the object itself
  Trustee trustee;
  std::uint32_t mask;
};

// What the path element is to the registered program.
enum class PathRole {
  Program,        // the program itself: writing it replaces it
  ProgramFolder,  // its folder: adding a file there plants a program or a library beside it
  FolderAbove,    // further up: only replacing or renaming an entry matters (C:\ lets everyone add
                  // folders)
  Secret,         // a file that holds a secret (the station's token): reading it matters too
};

// True when a user in the three groups is granted, by entries read in order as Windows reads
// them (a right denied first stays denied), a right that changes what the role puts at stake.
bool LetsOrdinaryUsersChange(const std::vector<AccessEntry>& entries, PathRole role);

}  // namespace platform::common
