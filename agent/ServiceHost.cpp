// Install, remove and run the agent as the service "Vorlend"; the release banner.
#include "agent/ServiceHost.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "agent/SupervisionWindow.h"
#include "billing/StationConfig.h"
#include "billing/StationSession.h"
#include "enforce/ServerAddress.h"
#include "platform/InstallSafety.h"
#include "platform/Paths.h"
#include "platform/Window.h"

using namespace platform;

ServiceStatus m_ServiceStatus;
ServiceStatusHandle m_ServiceStatusHandle = nullptr;

const char kServiceName[] = "Vorlend";
const char kServiceDisplayName[] = "Vorlend Cyber Agent";
const char kServiceDescription[] =
    "Watches the customer's session on this cafe workstation and closes applications the account has not paid for.";

namespace {

// A crashed agent would leave every application running free: the service manager starts it again
// soon, then more slowly if it keeps failing; a failure more than a day ago no longer counts.
constexpr std::uint32_t kRestartDelaysMs[] = {5000, 10000, 30000};
constexpr std::uint32_t kFailureCountResetSeconds = 24 * 60 * 60;

// The service runs as the system at every boot: whoever may replace its program (or a folder on
// the way to it) would run as the system too, so such a place is refused, saying which path.
bool SafeToRegister(const char* path) {
  const std::string writable = FindPathWritableByOthers(path);
  if (writable.empty()) return true;
  std::fprintf(stderr, "vorlend: not installed: other users may change %s\n", writable.c_str());
  return false;
}

}  // namespace

bool InstallService() {
  // The service runs the agent from the folder the installer was started in, not from where this
  // executable lies: the operator copies the agent there and installs from there.
  char strDir[1024];
  const std::size_t length = GetCurrentDirectoryPath(strDir, sizeof strDir);
  const char* exe = ServiceExecutableName();
  if (length == 0 || length + 1 + std::strlen(exe) + 1 > sizeof strDir) return false;
  strDir[length] = PathSeparator();
  std::strcpy(strDir + length + 1, exe);
  if (!SafeToRegister(strDir)) return false;

  ServiceManagerHandle manager = OpenServiceManager(kServiceManagerAllAccess);
  if (manager == nullptr) return false;
  const ServiceConfig config{kServiceName,
                             kServiceDisplayName,
                             kServiceAllAccess,
                             kServiceWin32OwnProcess | kServiceInteractiveProcess,
                             kServiceAutoStart,
                             kServiceErrorNormal,
                             strDir};
  ServiceHandle service = CreateServiceEntry(manager, config);
  CloseServiceManager(manager);
  if (service == nullptr) return false;
  // The entry is registered; these only help an operator and bring a crashed agent back, and the
  // installation stands without them.
  SetServiceDescription(service, kServiceDescription);
  SetServiceRecovery(service, ServiceRecovery{kRestartDelaysMs, std::size(kRestartDelaysMs),
                                              kFailureCountResetSeconds});
  CloseServiceEntry(service);
  return true;
}

bool UninstallService() {
  ServiceManagerHandle manager = OpenServiceManager(kServiceManagerAllAccess);
  if (manager == nullptr) return false;
  ServiceHandle service = OpenServiceEntry(manager, kServiceName, kServiceAllAccess);
  CloseServiceManager(manager);
  if (service == nullptr) return false;
  if (!DeleteServiceEntry(service)) {
    CloseServiceEntry(service);
    return false;
  }
  return CloseServiceEntry(service);
}

bool StartTheService() {
  const ServiceTableEntry DispatchTable[] = {{kServiceName, ServiceMain}, {nullptr, nullptr}};
  ConnectAsService(DispatchTable);
  return true;
}

void ServiceMain(std::uint32_t, char**) {
  m_ServiceStatus.dwServiceType = kServiceWin32;
  m_ServiceStatus.dwCurrentState = kServiceStartPending;
  // A service is not asked at a customer's logoff as windows are; the session-change notice of the
  // logoff reaches the supervision window instead (see RegisterServiceControl).
  m_ServiceStatus.dwControlsAccepted = kServiceAcceptStop | kServiceAcceptSessionChange;
  m_ServiceStatus.dwWin32ExitCode = 0;
  m_ServiceStatus.dwServiceSpecificExitCode = 0;
  m_ServiceStatus.dwCheckPoint = 0;
  m_ServiceStatus.dwWaitHint = 0;

  m_ServiceStatusHandle = RegisterServiceControl(kServiceName, ServiceCtrlHandler);
  if (m_ServiceStatusHandle == nullptr) return;

  m_ServiceStatus.dwCurrentState = kServiceRunning;
  m_ServiceStatus.dwCheckPoint = 0;
  m_ServiceStatus.dwWaitHint = 0;
  ReportServiceStatus(m_ServiceStatusHandle, m_ServiceStatus);

  WinMain(nullptr, nullptr, nullptr, 0);
}

void ServiceCtrlHandler(std::uint32_t Opcode) {
  switch (Opcode) {
    case kServiceControlStop:
      m_ServiceStatus.dwWin32ExitCode = 0;
      m_ServiceStatus.dwCurrentState = kServiceStopped;
      m_ServiceStatus.dwCheckPoint = 0;
      m_ServiceStatus.dwWaitHint = 0;
      ReportServiceStatus(m_ServiceStatusHandle, m_ServiceStatus);
      PostQuit(0);
      break;
    case kServiceControlPause:
      m_ServiceStatus.dwCurrentState = kServicePaused;
      break;
    case kServiceControlContinue:
      m_ServiceStatus.dwCurrentState = kServiceRunning;
      break;
    default:
      break;
  }
}

static void BannerLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void AfficherReleaseInfos() {
  static const char kRule[] = "------------------------------------";
  char line[kServerHostCapacity + 32];
  BannerLine(kRule);
  std::snprintf(line, sizeof line, " %s v %s", "vorlend.exe",
                StationServerMode() ? VORLEND_SERVER_RELEASE : VORLEND_RELEASE);
  BannerLine(line);
  std::snprintf(line, sizeof line, " Host server %s", szHostServer);
  BannerLine(line);
  std::snprintf(line, sizeof line, " Port server %d", nPortServer);
  BannerLine(line);
  BannerLine(" Generate log file NO");
  BannerLine(kRule);
}

bool LoadStation() {
  StationConfig config;
  std::string why;
  switch (LoadStationConfig(config, why)) {
    case StationMode::Demo:
      return true;
    case StationMode::Server:
      StartStationMode(config);
      return true;
    case StationMode::Refused:
      break;
  }
  std::fprintf(stderr, "vorlend: %s\n", why.c_str());
  return false;
}
