// Real users and programs running as them: accounts the tests create and remove, or existing
// unprivileged ones they borrow and leave as they were.
#include "support/RealUser.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "support/ProcessName.h"
#include "support/WaitFor.h"

namespace {
// The first id useradd hands out to ordinary accounts on Debian (UID_MIN), and the id of "nobody".
constexpr uid_t kFirstOrdinaryId = 1000;
constexpr uid_t kNobodyId = 65534;

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

bool WaitUntilOnlyOurs(const std::string& exeName, pid_t ours, int timeoutMs) {
  const auto onlyOurs = [&] {
    bool others = false;
    if (DIR* proc = opendir("/proc")) {
      while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid > 0 && pid != ours && ProcessName(pid) == exeName) others = true;
      }
      closedir(proc);
    }
    return !others;
  };
  return WaitFor(onlyOurs, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(200));
}

std::string RefusalForExistingAccount(uid_t uid, gid_t gid) {
  if (uid == 0 || gid == 0) return "it has root's user or group id";
  if (uid < kFirstOrdinaryId) return "it is a system account (uid " + std::to_string(uid) + ")";
  if (uid == kNobodyId) return "it is the unprivileged \"nobody\" account that services share";
  return {};
}

RealUser::RealUser(std::string name) : name_(std::move(name)) {
  if (const passwd* existing = getpwnam(name_.c_str())) {
    const std::string why = RefusalForExistingAccount(existing->pw_uid, existing->pw_gid);
    if (!why.empty()) {
      refusal_ = "the account " + name_ + " exists and will not be used: " + why;
      return;
    }
    std::cerr << "using the existing account " << name_ << " (uid " << existing->pw_uid
              << "); it stays as it is after the test\n";
    return;
  }
  created_ = Run("useradd --badname --no-create-home --shell /usr/sbin/nologin " + name_) ||
             Run("useradd --no-create-home --shell /usr/sbin/nologin " + name_);
  if (!created_) refusal_ = "useradd could not create the account " + name_;
}

RealUser::~RealUser() {
  if (created_) Run("userdel " + name_);
}

uid_t RealUser::uid() const { return getpwnam(name_.c_str())->pw_uid; }
gid_t RealUser::gid() const { return getpwnam(name_.c_str())->pw_gid; }

ProgramAs::ProgramAs(const RealUser& user, const std::string& exeName)
    : ProgramAs(user.uid(), user.gid(), exeName) {}

ProgramAs::ProgramAs(uid_t uid, gid_t gid, const std::string& exeName) {
  char dir[] = "/tmp/vorlend-program-XXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  dir_ = dir;
  chmod(dir_.c_str(), 0755);
  path_ = dir_ + "/" + exeName;
  if (!Run("cp /bin/sleep '" + path_ + "'")) return;
  // Born under its name, as a Windows program appears in one step: forked from a thread of ours
  // named as the program, since a child takes the name of the thread that forks it. Named only
  // after the fork, it would show this test's name until then, and an agent whose snapshot caught
  // it then would follow the same id as the program it was. (The thread itself is no process a
  // snapshot lists.)
  const char* path = path_.c_str();
  const char* name = exeName.c_str();
  std::thread forking([&] {
    prctl(PR_SET_NAME, name, 0, 0, 0);
    pid_ = fork();
    if (pid_ == 0) {
      if (setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
      execl(path, name, "120", static_cast<char*>(nullptr));
      _exit(127);
    }
  });
  forking.join();
  listed_ = WaitFor([&] { return ProcessName(pid_) == exeName; }, std::chrono::seconds(10),
                    std::chrono::milliseconds(10));
}

bool ProgramAs::Ended(int timeoutMs) {
  if (pid_ <= 0) return true;
  const auto reap = [this] {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
  };
  return reaped_ ||
         WaitFor(reap, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(10));
}

ProgramAs::~ProgramAs() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!path_.empty()) unlink(path_.c_str());
  if (!dir_.empty()) rmdir(dir_.c_str());
}
