// Administrator rights on Windows: whether the process token lists the Administrators alias
// (S-1-5-32-544) among its groups, enabled or deny-only alike.
#include "platform/Privileges.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

namespace {

// Reads the token's group list in two calls, one for its size and one into a buffer of that size,
// then builds the built-in Administrators SID and scans the list for an equal entry; any failed
// step answers false, and the token, buffer and SID are released first.
bool ListsSid(const TOKEN_GROUPS* groups, PSID wanted) {
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    PSID sid = groups->Groups[i].Sid;
    // Entries with an invalid SID are skipped rather than compared.
    if (IsValidSid(sid) && EqualSid(sid, wanted)) return true;
  }
  return false;
}

}  // namespace

bool ProcessInAdministratorsGroup() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;

  DWORD size = 0;
  // A sizing call with no buffer must fail with ERROR_INSUFFICIENT_BUFFER; success or any other
  // error leaves the size unknown.
  if (GetTokenInformation(token, TokenGroups, nullptr, 0, &size) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    CloseHandle(token);
    return false;
  }
  auto* groups = static_cast<TOKEN_GROUPS*>(LocalAlloc(LMEM_FIXED, size));
  if (groups == nullptr) {
    CloseHandle(token);
    return false;
  }
  bool found = false;
  if (GetTokenInformation(token, TokenGroups, groups, size, &size)) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Two subauthorities, the built-in domain and the administrators alias; the zeros fill unused
    // slots.
    if (AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                 DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
      found = IsValidSid(administrators) && ListsSid(groups, administrators);
      FreeSid(administrators);
    }
  }
  LocalFree(groups);
  CloseHandle(token);
  return found;
}

}  // namespace platform
