// Forced logoff of the interactive user.
#pragma once

namespace platform {

// Logs the interactive user (account name as the process owner lookup gives it) off at once,
// closing their applications without asking. True when the request was accepted.
bool LogOffUser(const char* account);

}  // namespace platform
