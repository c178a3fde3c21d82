// The agent as a service: installation and removal of its entry, connection to the service
// manager, the service's start and control requests, and the release banner.
#pragma once
#include <cstdint>

#include "platform/ServiceManager.h"

extern platform::ServiceStatus m_ServiceStatus;
extern platform::ServiceStatusHandle m_ServiceStatusHandle;

// The service's identity as the service manager knows it.
extern const char kServiceName[];         // "Vorlend"
extern const char kServiceDisplayName[];  // "Vorlend Cyber Agent"
extern const char kServiceDescription[];  // one sentence for the services console

bool InstallService();
bool UninstallService();
bool StartTheService();
void ServiceMain(std::uint32_t argc, char** argv);
void ServiceCtrlHandler(std::uint32_t Opcode);
void AfficherReleaseInfos();

// Reads the station's configuration beside the program: none keeps the demo accounts, a valid one
// puts the agent in server mode. False, with one line on standard error, for a configuration that
// is refused (others may read or change it, malformed, unreadable): the agent must not run then.
bool LoadStation();
