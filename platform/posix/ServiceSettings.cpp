// Settings of the service entry beyond its creation, on Linux: the unit file is the whole entry and
// is written when the entry is created, so nothing can be added to it afterwards.
#include "platform/ServiceManager.h"

namespace platform {

bool SetServiceDescription(ServiceHandle /*service*/, const char* /*description*/) { return false; }

bool SetServiceRecovery(ServiceHandle /*service*/, const ServiceRecovery& /*recovery*/) {
  return false;
}

}  // namespace platform
