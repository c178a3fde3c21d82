// The terminal-services calls in use and the customer's session found from a process snapshot.
#include "platform/win32/TerminalServices.h"

#include <vector>

#include "platform/ProcessSnapshot.h"
#include "platform/common/CustomerSession.h"

namespace platform::win32 {

TerminalServices SystemCalls() {
  return TerminalServices{WTSSendMessageA, WTSLogoffSession, WTSGetActiveConsoleSessionId,
                          ProcessIdToSessionId, ExitWindowsEx};
}

TerminalServices& Calls() {
  // Never destroyed: notice threads may use it while the process ends.
  static TerminalServices* calls = new TerminalServices(SystemCalls());
  return *calls;
}

std::uint32_t FindCustomerSession() {
  const TerminalServices& calls = Calls();
  std::vector<common::SessionProcess> processes;
  if (ProcessSnapshot snapshot = OpenProcessSnapshot()) {
    ProcessEntry entry;
    for (bool more = FirstProcess(snapshot, &entry); more; more = NextProcess(snapshot, &entry)) {
      DWORD session = 0;
      if (calls.processIdToSessionId(entry.processId, &session))
        processes.push_back({entry.exeFile, session});
    }
    CloseProcessSnapshot(snapshot);
  }
  return common::ChooseCustomerSession(processes, calls.activeConsoleSessionId());
}

}  // namespace platform::win32
