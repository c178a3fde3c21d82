// The service manager on Linux is systemd: the entry is a unit file (Type=notify), the connection
// is the NOTIFY_SOCKET protocol, stop is SIGTERM and the end of the user's session is SIGHUP.
#include "platform/ServiceManager.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Window.h"
#include "platform/posix/NotifySocket.h"
#include "platform/posix/Watchdog.h"
#include "platform/posix/WindowRegistry.h"

namespace platform {

struct ServiceManagerHandleRec {
  std::string unitDir;
};
struct ServiceHandleRec {
  std::string unitDir;
  std::string unitName;  // "vorlend.service"
};
struct ServiceStatusHandleRec {};

namespace {

constexpr const char* kDefaultUnitDir = "/etc/systemd/system";
constexpr const char* kUnitDirVariable = "VORLEND_SYSTEMD_UNIT_DIR";
constexpr const char* kWantedBy = "multi-user.target";

std::string UnitDir() {
  const char* dir = std::getenv(kUnitDirVariable);
  return dir && *dir ? dir : kDefaultUnitDir;
}

// "Vorlend" -> "vorlend.service"; empty for a name systemd would not take.
std::string UnitName(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  std::string unit;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return {};
    unit += static_cast<char>(std::tolower(c));
  }
  return unit + ".service";
}

// ExecStart takes a quoted word in which '\\' and '"' are escaped, '%' (specifiers) and '$'
// (variables) doubled.
std::string QuotedCommand(const char* path) {
  std::string out = "\"";
  for (const char* p = path; *p; ++p) {
    switch (*p) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '%':
        out += "%%";
        break;
      case '$':
        out += "$$";
        break;
      default:
        out += *p;
    }
  }
  return out + "\"";
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// When the entry is systemd's own folder and systemd runs, it has to read the folder again, as
// the Windows service manager knows a created service at once.
void ReloadSystemd(const std::string& unitDir) {
  struct stat st;
  if (unitDir != kDefaultUnitDir || stat("/run/systemd/system", &st) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    execlp("systemctl", "systemctl", "daemon-reload", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

// --- The connection as the service -------------------------------------------------------

std::string gNotifyPath;
std::atomic<ServiceControlProc> gControl{nullptr};
std::atomic<bool> gStopped{false};
pthread_t gDispatcherThread;
ServiceStatusHandleRec gStatusHandle;
constexpr int kWakeSignal = SIGUSR2;

bool Notify(const char* state) { return posix::SendNotify(gNotifyPath, state); }

[[noreturn]] void EndProcess() {
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

ServiceManagerHandle OpenServiceManager(std::uint32_t) {
  const std::string dir = UnitDir();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK) != 0)
    return nullptr;
  return new ServiceManagerHandleRec{dir};
}

ServiceHandle CreateServiceEntry(ServiceManagerHandle manager, const ServiceConfig& config) {
  const std::string unit = UnitName(config.name);
  if (manager == nullptr || unit.empty() || config.binaryPath == nullptr ||
      *config.binaryPath == '\0')
    return nullptr;
  const std::string path = manager->unitDir + "/" + unit;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;  // exists already, or the folder refuses
  std::string text = "[Unit]\nDescription=";
  text += config.displayName ? config.displayName : config.name;
  text += "\n\n[Service]\nType=notify\nExecStart=" + QuotedCommand(config.binaryPath) + "\n";
  // Back after a crash, and after a hang: the message loop pings the watchdog while it runs.
  text += "Restart=always\nRestartSec=2\nWatchdogSec=30\n";
  text += "\n[Install]\nWantedBy=" + std::string(kWantedBy) + "\n";
  const bool written = WriteAll(fd, text);
  if (close(fd) != 0 || !written) {
    unlink(path.c_str());
    return nullptr;
  }
  if (config.startType == kServiceAutoStart) {
    // What `systemctl enable` does: the unit is wanted by the boot target.
    const std::string wants = manager->unitDir + "/" + kWantedBy + ".wants";
    mkdir(wants.c_str(), 0755);
    const std::string link = wants + "/" + unit;
    if (symlink(path.c_str(), link.c_str()) != 0 && errno != EEXIST) {
      unlink(path.c_str());
      return nullptr;
    }
  }
  ReloadSystemd(manager->unitDir);
  return new ServiceHandleRec{manager->unitDir, unit};
}

ServiceHandle OpenServiceEntry(ServiceManagerHandle manager, const char* name, std::uint32_t) {
  const std::string unit = UnitName(name);
  if (manager == nullptr || unit.empty()) return nullptr;
  struct stat st;
  if (lstat((manager->unitDir + "/" + unit).c_str(), &st) != 0) return nullptr;
  return new ServiceHandleRec{manager->unitDir, unit};
}

bool DeleteServiceEntry(ServiceHandle service) {
  if (service == nullptr) return false;
  unlink((service->unitDir + "/" + kWantedBy + ".wants/" + service->unitName).c_str());
  if (unlink((service->unitDir + "/" + service->unitName).c_str()) != 0) return false;
  // A running instance keeps running: systemd keeps the loaded unit until it stops.
  ReloadSystemd(service->unitDir);
  return true;
}

bool CloseServiceEntry(ServiceHandle service) {
  if (service == nullptr) return false;
  delete service;
  return true;
}

bool CloseServiceManager(ServiceManagerHandle manager) {
  if (manager == nullptr) return false;
  delete manager;
  return true;
}

bool ConnectAsService(const ServiceTableEntry* table) {
  const char* notify = std::getenv("NOTIFY_SOCKET");
  if (notify == nullptr || *notify == '\0' || table == nullptr || table[0].name == nullptr ||
      table[0].proc == nullptr)
    return false;
  gNotifyPath = notify;
  // Programs the agent might start must not report to systemd in its name.
  unsetenv("NOTIFY_SOCKET");
  posix::StartWatchdog(gNotifyPath);

  // Stop and session-end requests are taken here, on this thread; every other thread (the
  // service thread and whatever it starts) inherits them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  gDispatcherThread = pthread_self();

  static std::string serviceName;
  serviceName = table[0].name;
  static char* argv[] = {serviceName.data(), nullptr};
  const ServiceMainProc serviceMain = table[0].proc;
  std::thread([serviceMain] { serviceMain(1, argv); }).detach();

  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGTERM) {
      if (ServiceControlProc control = gControl.load()) {
        control(kServiceControlStop);
      } else {
        // No control procedure to ask: the stop is honoured all the same.
        posix::StopWatchdog();
        Notify("STOPPING=1");
        gStopped = true;
      }
    } else if (signal == SIGHUP) {
      posix::PostToAllWindows(kMsgQueryEndSession);
    }
    // Once the service has reported itself stopped the process ends. Its service thread is still
    // inside the supervision loop: ending here, without running static destructors, is what keeps
    // them from tearing down what that thread uses.
    if (gStopped) EndProcess();
  }
}

ServiceStatusHandle RegisterServiceControl(const char* name, ServiceControlProc proc) {
  if (gNotifyPath.empty() || name == nullptr || proc == nullptr) return nullptr;
  gControl = proc;
  return &gStatusHandle;
}

bool ReportServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  if (handle != &gStatusHandle) return false;
  switch (status.dwCurrentState) {
    case kServiceRunning:
      return Notify("READY=1");
    case kServiceStopped: {
      posix::StopWatchdog();
      const bool sent = Notify("STOPPING=1");
      gStopped = true;
      if (!pthread_equal(pthread_self(), gDispatcherThread))
        pthread_kill(gDispatcherThread, kWakeSignal);
      return sent;
    }
    default:
      return true;  // pending and paused states have no systemd counterpart
  }
}

}  // namespace platform
