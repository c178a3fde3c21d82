// The owner of a process on Linux: its effective user id, named by the user database.
#include "platform/ProcessOwner.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

namespace {
// Reads the "Uid:" line of /proc/PID/status, whose fields are real uid then effective uid: "Uid:
// 1000 0 0 0" gives 0; false when the file cannot be read or has no such line.
bool EffectiveUid(std::uint32_t pid, uid_t* uid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (!(fields >> real >> effective)) return false;
    *uid = static_cast<uid_t>(effective);
    return true;
  }
  return false;
}
}  // namespace

bool GetProcessOwnerName(std::uint32_t processId, char* name, std::size_t capacity) {
  uid_t uid;
  if (name == nullptr || !EffectiveUid(processId, &uid)) return false;
  // sysconf may give -1 when there is no limit, so 16384 bytes are used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  // ERANGE means the buffer was too small for the entry; it is doubled until the entry fits.
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found == nullptr) return false;  // a uid with no account
  const std::size_t length = std::strlen(found->pw_name);
  // The terminator must fit as well: "root" needs a capacity of 5.
  if (length + 1 > capacity) return false;
  std::memcpy(name, found->pw_name, length + 1);
  return true;
}

}  // namespace platform
