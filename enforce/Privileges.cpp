// Administrator membership and the current user's name, as the platform knows them.
#include "enforce/Privileges.h"

#include <string>

#include "platform/Environment.h"
#include "platform/LogonName.h"
#include "platform/Privileges.h"
#include "process/TextCopy.h"

bool IsUserAdmin() { return platform::ProcessInAdministratorsGroup(); }

bool GetLogonUsername(char** ppusername) {
  std::string name;
  // A null ppusername and an unreadable name both give false and write nothing.
  if (ppusername == nullptr || !platform::ReadLogonUserName(name)) return false;
  *ppusername = NewTextCopy(name.c_str());
  return true;
}

bool GetUsername(const char** ppusername) {
  if (ppusername == nullptr) return false;
  *ppusername = platform::GetEnvironmentValue("username");
  return *ppusername != nullptr;
}
