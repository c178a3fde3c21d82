// Who is logged on: the owner of the first "explorer.exe" after a snapshot's first entry.
#include "agent/UserWatch.h"

#include <cstring>

#include "agent/SupervisionWindow.h"
#include "process/TextCopy.h"
#include "platform/ProcessOwner.h"
#include "platform/ProcessSnapshot.h"

using namespace platform;

int gSessionStatus = kSessionWaiting;

// The two site accounts are installation data, set when the agent is built.
const char pSystemUsers[6][15] = {VORLEND_SYSTEM_USER_1, VORLEND_SYSTEM_USER_2, "admin", "administrateur",
                                  "administrator", ""};

namespace {
constexpr std::size_t dwNameSize = 31;
char pUsername[dwNameSize];
}  // namespace

void CheckOpenedSession(WindowHandle, unsigned, std::uintptr_t, std::uint32_t) {
  if (gSessionStatus == kSessionOpen) {
    if (!GetLoggedOnUser(pUsername)) gSessionStatus = kSessionWaiting;
  } else if (gSessionStatus == kSessionWaiting) {
    if (GetLoggedOnUser(pUsername) && pUsername[0] != '\0' && !IsSystemUser(pUsername)) {
      char* copy = NewTextCopy(pUsername);
      // Nobody takes a hand-over that could not be posted.
      if (!PostWindowMessage(gHWND, WM_USERCHANGED, reinterpret_cast<WParam>(copy), 0)) delete[] copy;
    }
  }
}

bool GetLoggedOnUser(char* pusername) {
  ProcessSnapshot snapshot = OpenProcessSnapshot();
  ProcessEntry entry;
  std::memset(&entry, 0, sizeof entry);
  pusername[0] = '\0';

  // The snapshot's first entry is never examined.
  FirstProcess(snapshot, &entry);
  bool found = false;
  while (NextProcess(snapshot, &entry)) {
    if (std::strcmp(entry.exeFile, "explorer.exe") == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    CloseProcessSnapshot(snapshot);
    return false;
  }
  const bool result = GetUserProcess(entry.processId, pusername);
  CloseProcessSnapshot(snapshot);
  return result;
}

bool GetUserProcess(std::uint32_t dwIDProc, char* szName) {
  return GetProcessOwnerName(dwIDProc, szName, dwNameSize);
}

bool IsSystemUser(const char* puser) {
  for (const auto& row : pSystemUsers) {
    if (row[0] == '\0') return false;
    if (std::strcmp(puser, row) == 0) return true;
  }
  return false;
}
