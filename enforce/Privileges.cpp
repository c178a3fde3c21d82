// Administrator membership and the current user's name, as the platform knows them.
#include "enforce/Privileges.h"

#include <cstring>
#include <string>

#include "platform/Environment.h"
#include "platform/LogonName.h"
#include "platform/Privileges.h"

bool IsUserAdmin() { return platform::ProcessInAdministratorsGroup(); }

bool GetLogonUsername(char** ppusername) {
  std::string name;
  if (ppusername == nullptr || !platform::ReadLogonUserName(name)) return false;
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.c_str(), name.size() + 1);
  *ppusername = copy;
  return true;
}

bool GetUsername(const char** ppusername) {
  if (ppusername == nullptr) return false;
  *ppusername = platform::GetEnvironmentValue("username");
  return *ppusername != nullptr;
}
