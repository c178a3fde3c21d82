// Process entry of the agent: the command line (install, remove, banner) or the service.
#include <cstring>

#include "agent/ServiceHost.h"
#include "platform/ServiceManager.h"

int main(int argc, char* argv[]) {
  // A refused configuration stops everything but the removal of the service: the agent never
  // falls back to the demo accounts on a workstation meant to book with a server.
  const bool removal = argc == 2 && std::strcmp(argv[1], "-u") == 0;
  if (!LoadStation() && !removal) return 1;
  if (argc == 2) {
    static const char* const kCommands[] = {"-i", "-u", "-m", "-h", "-s", "--help"};
    for (const char* command : kCommands) {
      if (std::strcmp(argv[1], command) != 0) continue;
      switch (argv[1][1]) {
        case 'i':
          InstallService();
          break;  // an installation goes on to connect as the service
        case 's':
          StartTheService();
          return 0;
        case 'u':
          UninstallService();
          return 0;
        default:  // -m, -h, --help
          AfficherReleaseInfos();
          return 0;
      }
      break;
    }
  }
  const platform::ServiceTableEntry DispatchTable[] = {{kServiceName, ServiceMain},
                                                       {nullptr, nullptr}};
  platform::ConnectAsService(DispatchTable);
  return 0;
}
