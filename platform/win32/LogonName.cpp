// The logon name on Windows: the value "Logon User Name" that the shell keeps in the current
// user's Explorer key.
#include "platform/LogonName.h"

#include <vector>

#include "platform/win32/WindowsApi.h"

namespace platform {

bool ReadLogonUserName(std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
                  &key) != ERROR_SUCCESS)
    return false;
  // Sized as the registry reports the value; the value changes between the two reads only if
  // someone rewrites it meanwhile, which then fails the second read.
  DWORD size = 0;
  bool read = false;
  if (RegQueryValueExA(key, "Logon User Name", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<char> value(size + 1, '\0');
    if (RegQueryValueExA(key, "Logon User Name", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value.data()), &size) == ERROR_SUCCESS) {
      // A value stored without its terminator still ends here.
      value[size] = '\0';
      name = value.data();
      read = true;
    }
  }
  RegCloseKey(key);
  return read;
}

}  // namespace platform
