// The owner of a process on Windows: the owner SID of the process object's security descriptor,
// named by the account database.
#include "platform/ProcessOwner.h"

#include <limits>

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {
// A process descriptor's owner part is far smaller; one that does not fit is refused.
constexpr DWORD kDescriptorCapacity = 1000;
// The domain is looked up with the name and discarded; longer domain names fail the lookup.
constexpr DWORD kDomainCapacity = 51;
}  // namespace

bool GetProcessOwnerName(std::uint32_t processId, char* name, std::size_t capacity) {
  if (name == nullptr || capacity == 0 || capacity > std::numeric_limits<DWORD>::max()) return false;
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

  char domain[kDomainCapacity];
  DWORD nameSize = static_cast<DWORD>(capacity);
  DWORD domainSize = kDomainCapacity;
  SID_NAME_USE use;
  return LookupAccountSidA(nullptr, owner, name, &nameSize, domain, &domainSize, &use) != FALSE;
}

}  // namespace platform
