// The owner of a process on Windows: the owner SID of the process object's security descriptor,
// named by the account database.
#include "platform/ProcessOwner.h"

#include <cstring>
#include <limits>

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {
// A process descriptor's owner part is far smaller; one that does not fit is refused.
constexpr DWORD kDescriptorCapacity = 1000;
// The domain is looked up with the name and discarded; longer domain names fail the lookup.
constexpr DWORD kDomainCapacity = 51;
// Windows account names have at most 256 characters (UNLEN).
constexpr DWORD kAccountCapacity = 257;
}  // namespace

bool GetProcessOwnerName(std::uint32_t processId, char* name, std::size_t capacity) {
  if (name == nullptr || capacity == 0 || capacity > std::numeric_limits<DWORD>::max())
    return false;
  const HANDLE process = OpenProcess(READ_CONTROL, TRUE, processId);
  if (process == nullptr) return false;

  // DWORD-aligned storage: the descriptor is read through a structure.
  DWORD descriptor[kDescriptorCapacity / sizeof(DWORD)];
  DWORD needed = 0;
  const BOOL read = GetKernelObjectSecurity(process, OWNER_SECURITY_INFORMATION, descriptor,
                                            sizeof descriptor, &needed);
  CloseHandle(process);
  if (!read) return false;

  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) return false;

  // The name is looked up into room for any account name and copied only when it fits: Wine's
  // lookup, given room for the name but not its terminator, answers success with a garbled name.
  char account[kAccountCapacity];
  char domain[kDomainCapacity];
  DWORD accountSize = kAccountCapacity;
  DWORD domainSize = kDomainCapacity;
  SID_NAME_USE use;
  if (!LookupAccountSidA(nullptr, owner, account, &accountSize, domain, &domainSize, &use))
    return false;
  const char* end = static_cast<const char*>(std::memchr(account, '\0', kAccountCapacity));
  if (end == nullptr) return false;
  const std::size_t length = static_cast<std::size_t>(end - account);
  if (length + 1 > capacity) return false;
  std::memcpy(name, account, length + 1);
  return true;
}

}  // namespace platform
