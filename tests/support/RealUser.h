// For tests run as root: a real user of the machine for the length of a test, and a program
// running as that user under a chosen executable name (a copy of sleep). An account that already
// exists is used as it is and never removed: it may be someone's.
#pragma once
#include <sys/types.h>

#include <string>

class RealUser {
public:
  // Creates the account unless it exists; an existing one is used only when it is a plain
  // unprivileged account (it then says so on standard error).
  explicit RealUser(std::string name);
  ~RealUser();
  RealUser(const RealUser&) = delete;
  RealUser& operator=(const RealUser&) = delete;
  // Whether the account can be used: created here, or an existing unprivileged one.
  bool usable() const { return refusal_.empty(); }
  // Why it cannot be used (empty when it can).
  const std::string& refusal() const { return refusal_; }
  // Whether this object created the account (and so removes it).
  bool created() const { return created_; }
  const std::string& name() const { return name_; }
  uid_t uid() const;
  gid_t gid() const;

private:
  std::string name_;
  bool created_ = false;
  std::string refusal_;
};

// Why an existing account with these ids is no place for a test's programs (empty when it is):
// root, system accounts and "nobody" are shared with the machine's own services.
std::string RefusalForExistingAccount(uid_t uid, gid_t gid);

class ProgramAs {
public:
  // Starts `exeName` (at most 15 characters, so the kernel keeps it whole) as the user, and waits
  // until the system lists it under that name.
  ProgramAs(const RealUser& user, const std::string& exeName);
  // The same under any user and group id, one without an account included.
  ProgramAs(uid_t uid, gid_t gid, const std::string& exeName);
  ~ProgramAs();
  ProgramAs(const ProgramAs&) = delete;
  ProgramAs& operator=(const ProgramAs&) = delete;
  pid_t pid() const { return pid_; }
  bool listed() const { return listed_; }
  // True once the program has ended (reaped); waits up to timeoutMs.
  bool Ended(int timeoutMs);
  // How it ended: the signal that killed it, 0 when it is still running or exited.
  int signal() const { return signal_; }

private:
  std::string dir_, path_;
  pid_t pid_ = -1;
  bool listed_ = false;
  bool reaped_ = false;
  int signal_ = 0;
};

// Waits until no process named `exeName` runs besides `ours` (0: none at all; the machine may be
// shared with other test runs, whose shells would decide who the agent sees logged on). False on
// time-out.
bool WaitUntilOnlyOurs(const std::string& exeName, pid_t ours, int timeoutMs);

// Whether the test runs as root (the tests that need real users skip otherwise).
bool RunningAsRoot();
