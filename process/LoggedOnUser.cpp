// Who is logged on: the owner of the first "explorer.exe" after a snapshot's first entry.
#include "process/LoggedOnUser.h"

#include "platform/ProcessOwner.h"
#include "platform/ProcessSnapshot.h"

#include <cstring>

using namespace platform;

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
  return GetProcessOwnerName(dwIDProc, szName, kUserNameCapacity);
}
