// The customer's session chosen from the shells that run and the console's session.
#include "platform/common/CustomerSession.h"

namespace platform::common {

std::uint32_t ChooseCustomerSession(const std::vector<SessionProcess>& processes,
                                    std::uint32_t consoleSession) {
  std::uint32_t chosen = kNoSession;
  for (const SessionProcess& process : processes) {
    if (process.exeFile != "explorer.exe" || process.sessionId == 0 ||
        process.sessionId == kNoSession)
      continue;
    if (process.sessionId == consoleSession) return consoleSession;
    if (chosen == kNoSession) chosen = process.sessionId;
  }
  return chosen != kNoSession ? chosen : consoleSession;
}

}  // namespace platform::common
