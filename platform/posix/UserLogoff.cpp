// Logoff on Linux: every process owned by the user is killed, as a forced logoff closes the
// user's applications without asking. Root is never "logged off" (that would stop the system).
#include "platform/UserLogoff.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool LookUpUid(const char* account, uid_t& uid) {
    if (account == nullptr || account[0] == '\0') return false;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(account, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    uid = found->pw_uid;
    return true;
}

// Kills the processes owned by uid (the owner of /proc/PID, as the owner lookup reads it);
// returns how many were signalled.
int KillProcessesOf(uid_t uid) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    const pid_t self = getpid();
    int signalled = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
        struct stat info {};
        const std::string path = std::string("/proc/") + entry->d_name;
        if (stat(path.c_str(), &info) != 0 || info.st_uid != uid) continue;
        if (kill(static_cast<pid_t>(pid), SIGKILL) == 0) ++signalled;
    }
    closedir(proc);
    return signalled;
}

}  // namespace

bool LogOffUser(const char* account) {
    uid_t uid = 0;
    if (!LookUpUid(account, uid) || uid == 0) return false;
    // Processes forked while the first pass ran are caught by the next ones.
    for (int pass = 0; pass < 3 && KillProcessesOf(uid) > 0; ++pass) {
    }
    return true;
}
