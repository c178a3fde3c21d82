// Settings of the service entry beyond its creation, on Windows: the description the services
// console shows and the failure actions (restarts) of the service control manager.
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/win32/WindowsApi.h"

namespace platform {

bool SetServiceDescription(ServiceHandle service, const char* description) {
  if (service == nullptr || description == nullptr) return false;
  SERVICE_DESCRIPTIONA info;
  info.lpDescription = const_cast<LPSTR>(description);
  return ChangeServiceConfig2A(reinterpret_cast<SC_HANDLE>(service), SERVICE_CONFIG_DESCRIPTION,
                               &info) != FALSE;
}

bool SetServiceRecovery(ServiceHandle service, const ServiceRecovery& recovery) {
  if (service == nullptr || recovery.restartDelaysMs == nullptr || recovery.restartCount == 0)
    return false;
  std::vector<SC_ACTION> actions(recovery.restartCount);
  for (std::uint32_t i = 0; i < recovery.restartCount; ++i) {
    actions[i].Type = SC_ACTION_RESTART;
    actions[i].Delay = recovery.restartDelaysMs[i];
  }
  SERVICE_FAILURE_ACTIONSA info;
  info.dwResetPeriod = recovery.resetPeriodSeconds;
  info.lpRebootMsg = nullptr;  // left as they are
  info.lpCommand = nullptr;
  info.cActions = recovery.restartCount;
  info.lpsaActions = actions.data();
  return ChangeServiceConfig2A(reinterpret_cast<SC_HANDLE>(service), SERVICE_CONFIG_FAILURE_ACTIONS,
                               &info) != FALSE;
}

}  // namespace platform
