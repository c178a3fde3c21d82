// The service manager: install and remove the agent's service entry, connect the process as the
// service, report its state and receive control requests (stop).
#pragma once
#include <cstdint>

namespace platform {

struct ServiceManagerHandleRec;  // opaque
struct ServiceHandleRec;         // opaque
struct ServiceStatusHandleRec;   // opaque
using ServiceManagerHandle = ServiceManagerHandleRec*;
using ServiceHandle = ServiceHandleRec*;
using ServiceStatusHandle = ServiceStatusHandleRec*;

using ServiceMainProc = void (*)(std::uint32_t argc, char** argv);
using ServiceControlProc = void (*)(std::uint32_t opcode);

struct ServiceTableEntry {
  const char* name;
  ServiceMainProc proc;
};

// The service state record as the service manager knows it.
struct ServiceStatus {
  std::uint32_t dwServiceType;
  std::uint32_t dwCurrentState;
  std::uint32_t dwControlsAccepted;
  std::uint32_t dwWin32ExitCode;
  std::uint32_t dwServiceSpecificExitCode;
  std::uint32_t dwCheckPoint;
  std::uint32_t dwWaitHint;
};

// Values (the Windows ones) of the records above.
constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kServiceWin32 = 0x30;
constexpr std::uint32_t kServiceInteractiveProcess = 0x100;
constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceStartPending = 2;
constexpr std::uint32_t kServiceRunning = 4;
constexpr std::uint32_t kServicePaused = 7;
constexpr std::uint32_t kServiceAcceptStop = 1;
constexpr std::uint32_t kServiceAcceptSessionChange = 0x80;
constexpr std::uint32_t kServiceControlStop = 1;
constexpr std::uint32_t kServiceControlPause = 2;
constexpr std::uint32_t kServiceControlContinue = 3;
constexpr std::uint32_t kServiceControlSessionChange = 0x0E;
constexpr std::uint32_t kServiceAutoStart = 2;
constexpr std::uint32_t kServiceErrorNormal = 1;
constexpr std::uint32_t kServiceManagerAllAccess = 0xF003F;
constexpr std::uint32_t kServiceAllAccess = 0xF01FF;

struct ServiceConfig {
  const char* name;
  const char* displayName;
  std::uint32_t access;
  std::uint32_t serviceType;
  std::uint32_t startType;
  std::uint32_t errorControl;
  const char* binaryPath;  // the command the service manager starts (no arguments)
};

ServiceManagerHandle OpenServiceManager(std::uint32_t access);
// Null when the entry cannot be created, for example because it exists already.
ServiceHandle CreateServiceEntry(ServiceManagerHandle manager, const ServiceConfig& config);
ServiceHandle OpenServiceEntry(ServiceManagerHandle manager, const char* name,
                               std::uint32_t access);
// Marks the entry for removal; a running instance keeps running.
bool DeleteServiceEntry(ServiceHandle service);
bool CloseServiceEntry(ServiceHandle service);
bool CloseServiceManager(ServiceManagerHandle manager);

// What the service manager does when the service ends without having reported itself stopped:
// start it again after each delay in turn (the last one again for every later failure), counting
// the failures anew once resetPeriodSeconds have passed without one.
struct ServiceRecovery {
  const std::uint32_t* restartDelaysMs;
  std::uint32_t restartCount;
  std::uint32_t resetPeriodSeconds;
};

// Settings of an entry beyond its creation. False when they cannot be set, or where the entry
// has no such setting (the Linux unit is written whole when the entry is created).
bool SetServiceDescription(ServiceHandle service, const char* description);
bool SetServiceRecovery(ServiceHandle service, const ServiceRecovery& recovery);

// Connects the process to the service manager as the services of `table` (ended by a null
// entry) and runs the first one's procedure on a thread of its own; control requests are handed
// to the registered control procedure on the calling thread. Fails at once (false) when the
// process was not started by a service manager. Once the service has reported kServiceStopped
// the process ends with exit code 0: the service thread may still be running the supervision, and
// the process's static objects must not be torn down under it.
bool ConnectAsService(const ServiceTableEntry* table);

// Null on failure. Besides the control requests the service accepts, the end of a user's session
// (on Windows the session-change notice of a logoff, announced with kServiceAcceptSessionChange;
// on Linux SIGHUP) is posted as kMsgQueryEndSession to the process's windows, as the system would
// ask every top-level window at a logoff.
ServiceStatusHandle RegisterServiceControl(const char* name, ServiceControlProc proc);
bool ReportServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status);

}  // namespace platform
