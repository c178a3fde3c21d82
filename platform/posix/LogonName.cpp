// The login name of this process's session on Linux: the audit login uid the session was opened
// with (unset for processes outside any login session, such as system services).
#include "platform/LogonName.h"

#include <pwd.h>
#include <sys/types.h>

#include <fstream>
#include <vector>

namespace platform {

bool ReadLogonUserName(std::string& name) {
  std::ifstream file("/proc/self/loginuid");
  unsigned long long loginUid = 0;
  if (!(file >> loginUid)) return false;
  if (loginUid == 4294967295ULL) return false;  // no login session

  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(loginUid), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  name = found->pw_name;
  return true;
}

}  // namespace platform
