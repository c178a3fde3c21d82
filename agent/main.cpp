// Process entry of the agent: the command line (install, remove, banner) or the service.
#include <cstring>

#include "agent/ServiceHost.h"
#include "platform/ServiceManager.h"

int main(int argc, char* argv[]) {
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
