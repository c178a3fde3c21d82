// The user watch: hands a newly logged-on customer to admission, notices a session that ended.
#include "agent/UserWatch.h"

#include <cstring>

#include "agent/SupervisionWindow.h"
#include "process/LoggedOnUser.h"

using namespace platform;

int gSessionStatus = 2;

// The two site accounts are installation data, set when the agent is built.
const char pSystemUsers[6][15] = {VORLEND_SYSTEM_USER_1, VORLEND_SYSTEM_USER_2, "admin", "administrateur",
                                  "administrator", ""};

namespace {
char pUsername[kUserNameCapacity];
}  // namespace

void CheckOpenedSession(WindowHandle, unsigned, std::uintptr_t, std::uint32_t) {
  if (gSessionStatus == 1) {
    if (!GetLoggedOnUser(pUsername)) gSessionStatus = 2;
  } else if (gSessionStatus == 2) {
    if (GetLoggedOnUser(pUsername) && pUsername[0] != '\0' && !IsSystemUser(pUsername)) {
      const std::size_t size = std::strlen(pUsername) + 1;
      char* copy = new char[size];
      std::memcpy(copy, pUsername, size);
      // Nobody takes a hand-over that could not be posted.
      if (!PostWindowMessage(gHWND, WM_USERCHANGED, reinterpret_cast<WParam>(copy), 0)) delete[] copy;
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
