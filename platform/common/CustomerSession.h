// Which terminal session is the customer's: the rule the Windows notices and logoff follow to reach
// the user's desktop from a service that runs in session 0. Portable, so it is tested everywhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform::common {

// WTSGetActiveConsoleSessionId's answer when no session is attached to the console; also the
// answer of ChooseCustomerSession when there is no session to choose.
constexpr std::uint32_t kNoSession = 0xFFFFFFFFu;

struct SessionProcess {
  std::string exeFile;  // as a process snapshot names it
  std::uint32_t sessionId;
};

// The session of a shell ("explorer.exe", as the user watch finds the customer) outside session 0,
// which has no interactive desktop; the console's when several sessions have one, else the first
// found. Without such a shell: the console session (kNoSession when there is none).
std::uint32_t ChooseCustomerSession(const std::vector<SessionProcess>& processes,
                                    std::uint32_t consoleSession);

}  // namespace platform::common
