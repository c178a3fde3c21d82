// Forced logoff of the customer who is logged on at the workstation.
#include "enforce/SessionLogoff.h"

#include "platform/UserLogoff.h"
#include "process/LoggedOnUser.h"

bool CloseWindowsSession() {
  // The logged-on user is the one the user watch sees: the owner of the shell.
  char user[kUserNameCapacity];
  if (!GetLoggedOnUser(user)) return false;
  return platform::LogOffUser(user);
}
