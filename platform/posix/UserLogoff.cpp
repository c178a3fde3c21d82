// Logoff on Linux: every process whose owner is the user is killed, as a forced logoff closes the
// user's applications without asking. Root is never "logged off": that would stop the system.
#include "platform/UserLogoff.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ProcessOwner.h"

namespace platform {

namespace {

// Kills the processes the owner lookup attributes to account; returns how many were signalled.
int KillProcessesOf(const char* account) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const pid_t self = getpid();
  int signalled = 0;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    char owner[256];
    if (!GetProcessOwnerName(static_cast<std::uint32_t>(pid), owner, sizeof owner)) continue;
    if (std::strcmp(owner, account) != 0) continue;
    if (kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++signalled;
  }
  closedir(proc);
  return signalled;
}

bool IsAccount(const char* account) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  return getpwnam_r(account, &entry, buffer.data(), buffer.size(), &found) == 0 &&
         found != nullptr && found->pw_uid != 0;
}

}  // namespace

bool LogOffUser(const char* account) {
  if (account == nullptr || account[0] == '\0' || !IsAccount(account)) return false;
  // Processes forked while a pass ran are caught by the next one.
  int passes = 0;
  while (KillProcessesOf(account) > 0 && ++passes < 5) {
  }
  return true;
}

}  // namespace platform
