// The customer's session as the Windows notices and logoff choose it: the shell's session outside
// session 0, the console's among several, the console's without a shell.
#include <gtest/gtest.h>

#include "platform/common/CustomerSession.h"

using platform::common::ChooseCustomerSession;
using platform::common::kNoSession;
using platform::common::SessionProcess;

// Each case lists processes as a name and a session id, plus the console's session id, and gives
// the session ChooseCustomerSession must return. Only the exact lower-case "explorer.exe" counts
// as a shell: "EXPLORER.EXE" in session 2 still yields console 1. Shells in session 0 or without
// an id are ignored. Among shells in several sessions, the console's wins; if none is the
// console's, the first listed wins, so {4, 2} with console 1 gives 4, not the lower 2.
TEST(CustomerSession, TheShellsSessionPreferringTheConsole) {
  const struct {
    const char* what;
    std::vector<SessionProcess> processes;
    // kNoSession here means no session is attached to the console.
    std::uint32_t console;
    std::uint32_t chosen;
  } cases[] = {
      {"one shell, in the console session",
       {{"services.exe", 0}, {"explorer.exe", 1}, {"winword.exe", 1}},
       1,
       1},
      {"shells in two sessions: the console's", {{"explorer.exe", 2}, {"explorer.exe", 3}}, 3, 3},
      {"shells in two sessions, neither the console's: the first",
       {{"explorer.exe", 4}, {"explorer.exe", 2}},
       1,
       4},
      {"a shell in a session the console is not attached to", {{"explorer.exe", 2}}, kNoSession, 2},
      {"a shell only in session 0: the console session",
       {{"explorer.exe", 0}, {"winword.exe", 2}},
       2,
       2},
      {"no shell: the console session", {{"winword.exe", 2}, {"EXPLORER.EXE", 2}}, 1, 1},
      {"no process at all: the console session", {}, 5, 5},
      {"no shell and no console session: none", {{"explorer.exe", 0}}, kNoSession, kNoSession},
      {"a shell with no session id is not a session", {{"explorer.exe", kNoSession}}, 1, 1},
  };
  for (const auto& c : cases) {
    // Tags any failure below with the case's description.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseCustomerSession(c.processes, c.console), c.chosen);
  }
}
