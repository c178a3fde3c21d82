// Fake service manager: entries in memory, reports recorded, dispatch on the calling thread.
#include "fakes/FakeService.h"

#include <algorithm>
#include <memory>

#include "fakes/FakeReset.h"

namespace platform {
// Opaque record behind the manager handle; only its address is used, as the single handle
// OpenServiceManager gives out.
struct ServiceManagerHandleRec {};
// What a service handle points at: the entry's name, looked up in gEntries on each call instead of
// a pointer into the vector, which push_back and erase may move.
struct ServiceHandleRec {
  std::string name;
};
// Only its address is used: RegisterServiceControl hands out &gStatusHandle.
struct ServiceStatusHandleRec {};
}  // namespace platform

namespace fake::service {
namespace {
// Installed entries in creation order; names stay unique because CreateServiceEntry refuses a name
// already listed.
std::vector<Entry> gEntries;
bool gStarted = false;
// Control codes handed to the registered control procedure once the service procedure has returned
// inside ConnectAsService.
std::vector<std::uint32_t> gControls;
bool gFailOpen = false, gFailRegister = false, gFailDelete = false, gFailSettings = false;
// Every status reported through a non-null status handle, in order.
std::vector<platform::ServiceStatus> gReports;
std::vector<std::string> gConnected;
std::string gControlName;
platform::ServiceControlProc gControl = nullptr;
platform::ServiceManagerHandleRec gManager;
platform::ServiceStatusHandleRec gStatusHandle;
}  // namespace

// Getters return copies, so a test can keep them while later calls change the fake.
std::vector<Entry> Entries() { return gEntries; }
void SetStartedByManager(bool started) { gStarted = started; }
void QueueControl(std::uint32_t opcode) { gControls.push_back(opcode); }
void FailOpenManager(bool fail) { gFailOpen = fail; }
void FailRegisterControl(bool fail) { gFailRegister = fail; }
void FailDelete(bool fail) { gFailDelete = fail; }
void FailSettings(bool fail) { gFailSettings = fail; }
std::vector<platform::ServiceStatus> Reports() { return gReports; }
std::vector<std::string> ConnectedNames() { return gConnected; }
std::string RegisteredControlName() { return gControlName; }

// Registered just below, so fake::ResetAll clears every entry, flag and record between tests.
void Reset() {
  gEntries.clear();
  gStarted = false;
  gControls.clear();
  gFailOpen = gFailRegister = gFailDelete = gFailSettings = false;
  gReports.clear();
  gConnected.clear();
  gControlName.clear();
  gControl = nullptr;
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::service

namespace platform {
using namespace fake::service;

// The access argument is ignored; every successful open returns the same static address.
ServiceManagerHandle OpenServiceManager(std::uint32_t) { return gFailOpen ? nullptr : &gManager; }

// A null name or a name already listed is refused, even one marked for deletion, so re-creating
// before the last handle is closed fails.
ServiceHandle CreateServiceEntry(ServiceManagerHandle manager, const ServiceConfig& c) {
  if (manager == nullptr || c.name == nullptr) return nullptr;
  for (const Entry& e : gEntries)
    if (e.name == c.name) return nullptr;
  // A new entry starts unmarked, with no description, no restart delays and a reset period of 0.
  gEntries.push_back({c.name,
                      c.displayName ? c.displayName : "",
                      c.access,
                      c.serviceType,
                      c.startType,
                      c.errorControl,
                      c.binaryPath ? c.binaryPath : "",
                      false,
                      "",
                      {},
                      0});
  // Each call allocates a fresh record; CloseServiceEntry deletes it.
  return new ServiceHandleRec{c.name};
}

// An entry marked for deletion can no longer be opened, though it stays listed.
ServiceHandle OpenServiceEntry(ServiceManagerHandle manager, const char* name, std::uint32_t) {
  if (manager == nullptr || name == nullptr) return nullptr;
  for (const Entry& e : gEntries)
    if (e.name == name && !e.markedForDeletion) return new ServiceHandleRec{name};
  return nullptr;
}

// Only marks the entry; it leaves gEntries when a handle with its name is closed. A second delete
// of a marked entry answers false.
bool DeleteServiceEntry(ServiceHandle service) {
  if (service == nullptr || gFailDelete) return false;
  auto it = std::find_if(gEntries.begin(), gEntries.end(),
                         [&](const Entry& e) { return e.name == service->name; });
  if (it == gEntries.end() || it->markedForDeletion) return false;
  it->markedForDeletion = true;
  return true;
}

bool CloseServiceEntry(ServiceHandle service) {
  if (service == nullptr) return false;
  // The entry goes once it is marked and its last handle is closed (nothing runs in the fake).
  gEntries.erase(std::remove_if(gEntries.begin(), gEntries.end(),
                                [&](const Entry& e) {
                                  return e.name == service->name && e.markedForDeletion;
                                }),
                 gEntries.end());
  delete service;
  return true;
}

// Nothing to free: the manager record is static, so only a null handle fails.
bool CloseServiceManager(ServiceManagerHandle manager) { return manager != nullptr; }

namespace {
// Shared lookup for both setters; while FailSettings is set it answers null, so description and
// recovery both fail.
Entry* EntryOf(ServiceHandle service) {
  if (service == nullptr || gFailSettings) return nullptr;
  for (Entry& e : gEntries)
    if (e.name == service->name) return &e;
  return nullptr;
}
}  // namespace

bool SetServiceDescription(ServiceHandle service, const char* description) {
  Entry* entry = EntryOf(service);
  if (entry == nullptr || description == nullptr) return false;
  entry->description = description;
  return true;
}

bool SetServiceRecovery(ServiceHandle service, const ServiceRecovery& recovery) {
  Entry* entry = EntryOf(service);
  if (entry == nullptr || recovery.restartDelaysMs == nullptr) return false;
  // Copies restartCount delays from the caller's array: delays {1000, 5000} with count 2 give
  // restartDelaysMs {1000, 5000}.
  entry->restartDelaysMs.assign(recovery.restartDelaysMs,
                                recovery.restartDelaysMs + recovery.restartCount);
  entry->resetPeriodSeconds = recovery.resetPeriodSeconds;
  return true;
}

// Only the first table entry is used; it is recorded before its procedure runs.
bool ConnectAsService(const ServiceTableEntry* table) {
  if (!gStarted || table == nullptr || table[0].name == nullptr || table[0].proc == nullptr)
    return false;
  gConnected.push_back(table[0].name);
  std::string name = table[0].name;
  // argc is 1 and argv[0] points into the local copy of the name, which lives until the procedure
  // returns.
  char* argv[] = {name.data(), nullptr};
  table[0].proc(1, argv);
  // The queue is copied and cleared before dispatch, so codes queued by a control procedure wait
  // for the next connect; with no control procedure registered the codes are dropped.
  const auto controls = gControls;
  gControls.clear();
  for (std::uint32_t opcode : controls)
    if (gControl) gControl(opcode);
  return true;
}

// A later registration replaces the earlier name and procedure; ConnectAsService dispatches to the
// last one.
ServiceStatusHandle RegisterServiceControl(const char* name, ServiceControlProc proc) {
  if (gFailRegister || name == nullptr || proc == nullptr) return nullptr;
  gControlName = name;
  gControl = proc;
  return &gStatusHandle;
}

// Any non-null handle is accepted, not only the one RegisterServiceControl returned.
bool ReportServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  if (handle == nullptr) return false;
  gReports.push_back(status);
  return true;
}

}  // namespace platform
