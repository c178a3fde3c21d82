// Administrator rights on Linux: membership of root's group or of a group that grants sudo
// (sudo, wheel, admin), whether as the primary or a supplementary group.
#include "platform/Privileges.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

bool GroupIdOf(const char* name, gid_t& gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  gid = found->gr_gid;
  return true;
}

}  // namespace

bool ProcessInAdministratorsGroup() {
  const int count = getgroups(0, nullptr);
  if (count < 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (count > 0 && getgroups(count, groups.data()) < 0) return false;
  groups.push_back(getgid());
  groups.push_back(getegid());

  std::vector<gid_t> administrators{0};
  for (const char* name : {"sudo", "wheel", "admin"}) {
    gid_t gid = 0;
    if (GroupIdOf(name, gid)) administrators.push_back(gid);
  }
  for (gid_t held : groups) {
    for (gid_t admin : administrators) {
      if (held == admin) return true;
    }
  }
  return false;
}

}  // namespace platform
