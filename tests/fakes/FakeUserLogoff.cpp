// A logoff on the scripted process table: the user's processes disappear.
#include "fakes/FakeUserLogoff.h"

#include <mutex>

#include "fakes/FakeProcessTable.h"
#include "fakes/FakeReset.h"
#include "platform/UserLogoff.h"

namespace fake::logoff {
namespace {
// Guards gRefuse and gRequests; the process table is changed outside it.
std::mutex gMutex;
bool gRefuse = false;
std::vector<std::string> gRequests;
}  // namespace

void Refuse(bool refuse) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRefuse = refuse;
}

std::vector<std::string> Requests() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gRequests;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gRefuse = false;
  gRequests.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::logoff

namespace platform {

bool LogOffUser(const char* account) {
  using namespace fake::logoff;
  const std::string user = account != nullptr ? account : "";
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Recorded before the checks, so refused and empty requests also show in Requests().
    gRequests.push_back(user);
    if (gRefuse || user.empty()) return false;
  }
  // Removes every process whose owner matches exactly; a user with no processes still gets true.
  for (const fake::processes::Process& p : fake::processes::Table()) {
    if (p.owner == user) fake::processes::Remove(p.id);
  }
  return true;
}

}  // namespace platform
