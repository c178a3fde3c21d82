// The installation check on real access lists: a folder that grants everyone the right to change it
// is named; one only administrators may change is not. Wine keeps a file's access list as its Unix
// mode, where only Everyone (the others' bits) can be told apart: the grants to Users and
// Authenticated Users are covered by the decision's own table
// (tests/platform/common/AccessListTest.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/InstallSafety.h"
#include "platform/win32/WindowsApi.h"
// After windows.h.
#include <aclapi.h>

using namespace platform;

namespace {

// A folder under C:\ whose access list the test sets whole (nothing inherited).
class ProtectedFolder {
public:
  explicit ProtectedFolder(const std::string& name) : path_("C:\\" + name) {
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ProtectedFolder() { RemoveDirectoryA(path_.c_str()); }
  const std::string& path() const { return path_; }

  // Administrators full control, plus `trustee` granted `mask` when one is given.
  bool SetAccess(WELL_KNOWN_SID_TYPE trustee, DWORD mask) {
    BYTE admins[SECURITY_MAX_SID_SIZE], other[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
    EXPLICIT_ACCESSA access[2] = {};
    access[0].grfAccessPermissions = GENERIC_ALL;
    access[0].grfAccessMode = SET_ACCESS;
    access[0].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access[0].Trustee.ptstrName = reinterpret_cast<LPSTR>(admins);
    ULONG count = 1;
    if (mask != 0) {
      size = sizeof other;
      CreateWellKnownSid(trustee, nullptr, other, &size);
      access[1] = access[0];
      access[1].grfAccessPermissions = mask;
      access[1].grfAccessMode = GRANT_ACCESS;
      access[1].Trustee.ptstrName = reinterpret_cast<LPSTR>(other);
      count = 2;
    }
    PACL acl = nullptr;
    if (SetEntriesInAclA(count, access, nullptr, &acl) != ERROR_SUCCESS) return false;
    const DWORD error =
        SetNamedSecurityInfoA(const_cast<LPSTR>(path_.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    return error == ERROR_SUCCESS;
  }

private:
  std::string path_;
};

TEST(Win32InstallSafety, AFolderOthersMayChangeIsNamed) {
  const struct {
    const char* what;
    WELL_KNOWN_SID_TYPE trustee;
    DWORD mask;
    bool named;
  } cases[] = {
      {"administrators only", WinWorldSid, 0, false},
      {"Everyone may read", WinWorldSid, GENERIC_READ | GENERIC_EXECUTE, false},
      {"Everyone full control", WinWorldSid, GENERIC_ALL, true},
      {"Everyone may write", WinWorldSid, FILE_GENERIC_WRITE, true},
  };
  ProtectedFolder folder("VorlendSafety" + std::to_string(GetCurrentProcessId()));
  const std::string program = folder.path() + "\\vorlend.exe";  // not there: the folder decides
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(folder.SetAccess(c.trustee, c.mask));
    EXPECT_EQ(FindPathWritableByOthers(program.c_str()), c.named ? folder.path() : std::string());
  }
}

TEST(Win32InstallSafety, APathThatCannotBeReadIsNotTakenAsSafe) {
  EXPECT_EQ(FindPathWritableByOthers("Q:\\NoSuchDrive\\vorlend.exe"), "Q:\\NoSuchDrive");
}

}  // namespace
