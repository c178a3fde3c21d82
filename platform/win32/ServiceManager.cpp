// The Windows service control manager behind the service boundary. The agent's service and
// control procedures have the boundary's signatures; procedures of the service calling
// convention stand in for them.
#include "platform/ServiceManager.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/AgentWindows.h"
#include "platform/win32/ServiceControl.h"
#include "platform/win32/WindowsApi.h"
// After windows.h.
#include <wtsapi32.h>

namespace platform {

namespace {

SC_HANDLE ToScHandle(ServiceManagerHandle handle) { return reinterpret_cast<SC_HANDLE>(handle); }
SC_HANDLE ToScHandle(ServiceHandle handle) { return reinterpret_cast<SC_HANDLE>(handle); }

// The service manager runs a command line: a path with a blank must be quoted, or it would try
// "C:\Program.exe" first (and anyone who may write there would run as LocalSystem).
std::string CommandLine(const char* path) {
  if (std::strpbrk(path, " \t") == nullptr || path[0] == '"') return path;
  return std::string("\"") + path + "\"";
}

// A process runs at most this many services from one table.
constexpr int kMaxServices = 4;
std::atomic<ServiceMainProc> gServiceMains[kMaxServices];
std::atomic<ServiceControlProc> gControl{nullptr};

template <int N>
VOID WINAPI ServiceMainOf(DWORD argc, LPSTR* argv) {
  if (ServiceMainProc proc = gServiceMains[N].load()) proc(argc, argv);
}
const LPSERVICE_MAIN_FUNCTIONA kServiceMains[kMaxServices] = {ServiceMainOf<0>, ServiceMainOf<1>,
                                                              ServiceMainOf<2>, ServiceMainOf<3>};

std::atomic<int> gControlsRunning{0};

// The stop request's handler reports the service stopped, and the dispatcher may return before
// the handler's answer has reached the service manager (Wine runs handlers on a thread of its
// own): ending the process then breaks the manager's pipe and `net stop` fails. So the process
// waits for the handler to return and gives its answer a moment to be sent.
void LetTheLastControlBeAnswered() {
  for (int i = 0; i < 200 && gControlsRunning.load() > 0; ++i) Sleep(10);
  Sleep(100);
}

}  // namespace

namespace win32 {

DWORD WINAPI ServiceControlHandler(DWORD control, DWORD eventType, LPVOID /*eventData*/,
                                   LPVOID /*context*/) {
  ++gControlsRunning;
  // A service's window is not asked at a customer's logoff (only at shutdown): the manager's
  // notice of the logoff asks it instead, whichever session logs off.
  if (control == SERVICE_CONTROL_SESSIONCHANGE && eventType == WTS_SESSION_LOGOFF)
    PostToAgentWindows(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  if (ServiceControlProc proc = gControl.load()) proc(control);
  --gControlsRunning;
  return NO_ERROR;
}

}  // namespace win32

ServiceManagerHandle OpenServiceManager(std::uint32_t access) {
  return reinterpret_cast<ServiceManagerHandle>(OpenSCManagerA(nullptr, nullptr, access));
}

ServiceHandle CreateServiceEntry(ServiceManagerHandle manager, const ServiceConfig& config) {
  if (manager == nullptr || config.name == nullptr || config.binaryPath == nullptr ||
      *config.binaryPath == '\0')
    return nullptr;
  const std::string command = CommandLine(config.binaryPath);
  return reinterpret_cast<ServiceHandle>(
      CreateServiceA(ToScHandle(manager), config.name, config.displayName, config.access,
                     config.serviceType, config.startType, config.errorControl, command.c_str(),
                     nullptr, nullptr, nullptr, nullptr, nullptr));
}

ServiceHandle OpenServiceEntry(ServiceManagerHandle manager, const char* name,
                               std::uint32_t access) {
  if (manager == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<ServiceHandle>(OpenServiceA(ToScHandle(manager), name, access));
}

bool DeleteServiceEntry(ServiceHandle service) {
  return service != nullptr && DeleteService(ToScHandle(service)) != FALSE;
}

bool CloseServiceEntry(ServiceHandle service) {
  return service != nullptr && CloseServiceHandle(ToScHandle(service)) != FALSE;
}

bool CloseServiceManager(ServiceManagerHandle manager) {
  return manager != nullptr && CloseServiceHandle(ToScHandle(manager)) != FALSE;
}

bool ConnectAsService(const ServiceTableEntry* table) {
  if (table == nullptr) return false;
  SERVICE_TABLE_ENTRYA entries[kMaxServices + 1];
  int count = 0;
  for (; table[count].name != nullptr; ++count) {
    if (count == kMaxServices || table[count].proc == nullptr) return false;
    gServiceMains[count] = table[count].proc;
    entries[count].lpServiceName = const_cast<LPSTR>(table[count].name);
    entries[count].lpServiceProc = kServiceMains[count];
  }
  if (count == 0) return false;
  entries[count].lpServiceName = nullptr;
  entries[count].lpServiceProc = nullptr;

  // Fails at once (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) when started by hand.
  if (!StartServiceCtrlDispatcherA(entries)) return false;
  // Every service has reported itself stopped. The service thread is still inside the supervision
  // loop; ending the process here, without running static destructors, keeps them from tearing
  // down what that thread uses.
  LetTheLastControlBeAnswered();
  std::fflush(nullptr);
  ExitProcess(0);
}

ServiceStatusHandle RegisterServiceControl(const char* name, ServiceControlProc proc) {
  if (name == nullptr || proc == nullptr) return nullptr;
  gControl = proc;
  return reinterpret_cast<ServiceStatusHandle>(
      RegisterServiceCtrlHandlerExA(name, win32::ServiceControlHandler, nullptr));
}

bool ReportServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  if (handle == nullptr) return false;
  SERVICE_STATUS s;
  s.dwServiceType = status.dwServiceType;
  s.dwCurrentState = status.dwCurrentState;
  s.dwControlsAccepted = status.dwControlsAccepted;
  s.dwWin32ExitCode = status.dwWin32ExitCode;
  s.dwServiceSpecificExitCode = status.dwServiceSpecificExitCode;
  s.dwCheckPoint = status.dwCheckPoint;
  s.dwWaitHint = status.dwWaitHint;
  return SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(handle), &s) != FALSE;
}

}  // namespace platform
