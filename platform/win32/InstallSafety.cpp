// The installation check on Windows: the access lists of the program and of every folder above it,
// read as they are and judged by common/AccessList; the agent's secret files are judged the same
// way, with reading added.
#include "platform/InstallSafety.h"

#include <vector>

#include "platform/common/AccessList.h"
#include "platform/win32/AccessJudgement.h"
#include "platform/win32/WindowsApi.h"
// After windows.h.
#include <aclapi.h>

namespace platform {

namespace {

using common::AccessEntry;
using common::PathRole;
using common::Trustee;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

Trustee TrusteeOf(PSID sid) {
  if (IsWellKnown(sid, WinWorldSid)) return Trustee::Everyone;
  if (IsWellKnown(sid, WinBuiltinUsersSid)) return Trustee::Users;
  if (IsWellKnown(sid, WinAuthenticatedUserSid)) return Trustee::AuthenticatedUsers;
  return Trustee::Other;
}

enum class Verdict { Safe, Unsafe, Missing };

Verdict Judge(const std::string& path, PathRole role) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &dacl, nullptr, &descriptor);
  // The program need not be there yet: its folder decides who could put one there.
  if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && role == PathRole::Program)
    return Verdict::Missing;
  if (error != ERROR_SUCCESS) return Verdict::Unsafe;  // what cannot be read is not taken as safe
  // No access list at all lets everyone do anything.
  bool unsafe = dacl == nullptr;
  if (!unsafe) {
    std::vector<AccessEntry> entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
      if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        entries.push_back({true, inheritOnly, TrusteeOf(&allowed->SidStart), allowed->Mask});
      } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
        auto* denied = static_cast<ACCESS_DENIED_ACE*>(ace);
        entries.push_back({false, inheritOnly, TrusteeOf(&denied->SidStart), denied->Mask});
      }
    }
    unsafe = common::LetsOrdinaryUsersChange(entries, role);
  }
  LocalFree(descriptor);
  return unsafe ? Verdict::Unsafe : Verdict::Safe;
}

// "C:\Agent\vorlend.exe" -> "C:\Agent" -> "C:\"; empty above the root.
std::string Parent(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return std::string();
  std::string parent = path.substr(0, cut);
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';
  return parent == path ? std::string() : parent;
}

}  // namespace

std::string FindPathOthersMayReach(const char* path, PathRole first) {
  if (path == nullptr || *path == '\0') return std::string("(no path)");
  std::string current = path;
  PathRole role = first;
  while (!current.empty()) {
    if (Judge(current, role) == Verdict::Unsafe) return current;
    current = Parent(current);
    role = role == PathRole::FolderAbove     ? role
           : role == PathRole::ProgramFolder ? PathRole::FolderAbove
                                             : PathRole::ProgramFolder;
  }
  return std::string();
}

std::string FindPathWritableByOthers(const char* path) {
  return FindPathOthersMayReach(path, PathRole::Program);
}

}  // namespace platform
