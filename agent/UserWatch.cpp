// The user watch: hands a newly logged-on customer to admission, notices a session that ended.
#include "agent/UserWatch.h"

#include <cstring>

#include "agent/SupervisionWindow.h"
#include "billing/StationSession.h"
#include "process/LoggedOnUser.h"
#include "process/TextCopy.h"

using namespace platform;

int gSessionStatus = kSessionWaiting;

// The two site accounts are installation data, set when the agent is built.
const char pSystemUsers[6][15] = {VORLEND_SYSTEM_USER_1, VORLEND_SYSTEM_USER_2, "admin",
                                  "administrateur",      "administrator",       ""};

namespace {
char pUsername[kUserNameCapacity];
}  // namespace

void CheckOpenedSession(WindowHandle, unsigned, std::uintptr_t, std::uint32_t) {
  // Bookings and replays fall due also while no customer is metered.
  StationTick();
  if (gSessionStatus == kSessionOpen) {
    if (!GetLoggedOnUser(pUsername)) {
      gSessionStatus = kSessionWaiting;
      // The customer left without the logoff notice reaching the agent: their session with the
      // account server ends all the same.
      EndCustomerSession();
    }
  } else if (gSessionStatus == kSessionWaiting) {
    if (GetLoggedOnUser(pUsername) && pUsername[0] != '\0' && !IsSystemUser(pUsername)) {
      char* copy = NewTextCopy(pUsername);
      // Nobody takes a hand-over that could not be posted.
      if (!PostWindowMessage(gHWND, WM_USERCHANGED, reinterpret_cast<WParam>(copy), 0))
        delete[] copy;
    }
  }
}

bool IsSystemUser(const char* puser) {
  for (const auto& row : pSystemUsers) {
    if (row[0] == '\0') return false;
    if (std::strcmp(puser, row) == 0) return true;
  }
  return false;
}
