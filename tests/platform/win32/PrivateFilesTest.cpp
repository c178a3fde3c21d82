// The agent's own files on Windows: appended, replaced whole and read back, and a configuration
// file judged exposed when Everyone may read or write it. Under Wine a file's access list is its
// Unix mode, and one set here keeps the others' read bit of the file it made: the file closed to
// others is accepted in the Wine step (scripts/test.d/wine-server.sh, mode 0600), and Users and
// Authenticated Users are covered by the decision's own table
// (tests/platform/common/AccessListTest.cpp).
#include <gtest/gtest.h>

#include <string>

#include "platform/PrivateFiles.h"
#include "platform/win32/WindowsApi.h"
// After windows.h.
#include <aclapi.h>

using namespace platform;

namespace {

// Administrators full control, plus Everyone granted `mask` when it is not 0; nothing inherited.
bool SetAccess(const std::string& path, DWORD everyone) {
  BYTE admins[SECURITY_MAX_SID_SIZE], world[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  size = sizeof world;
  CreateWellKnownSid(WinWorldSid, nullptr, world, &size);
  EXPLICIT_ACCESSA access[2] = {};
  access[0].grfAccessPermissions = GENERIC_ALL;
  access[0].grfAccessMode = SET_ACCESS;
  access[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access[0].Trustee.ptstrName = reinterpret_cast<LPSTR>(admins);
  access[1] = access[0];
  access[1].grfAccessPermissions = everyone;
  access[1].grfAccessMode = GRANT_ACCESS;
  access[1].Trustee.ptstrName = reinterpret_cast<LPSTR>(world);
  PACL acl = nullptr;
  if (SetEntriesInAclA(everyone != 0 ? 2 : 1, access, nullptr, &acl) != ERROR_SUCCESS) return false;
  const DWORD error =
      SetNamedSecurityInfoA(const_cast<LPSTR>(path.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  return error == ERROR_SUCCESS;
}

class Win32PrivateFiles : public ::testing::Test {
protected:
  void SetUp() override {
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(SetAccess(folder, 0));
  }
  void TearDown() override {
    DeleteFileA(file.c_str());
    DeleteFileA((file + ".new").c_str());
    RemoveDirectoryA(folder.c_str());
  }
  const std::string folder = "C:\\VorlendFiles" + std::to_string(GetCurrentProcessId());
  const std::string file = folder + "\\vorlend.conf";
};

TEST_F(Win32PrivateFiles, AppendedReplacedAndReadBack) {
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(file, bytes), FileRead::Missing);
  ASSERT_TRUE(AppendDurably(file, "one\n"));
  ASSERT_TRUE(AppendDurably(file, "two\n"));
  ASSERT_EQ(ReadWholeFile(file, bytes), FileRead::Read);
  EXPECT_EQ(bytes, "one\ntwo\n");
  ASSERT_TRUE(ReplaceDurably(file, "three\n"));
  ASSERT_EQ(ReadWholeFile(file, bytes), FileRead::Read);
  EXPECT_EQ(bytes, "three\n");
  EXPECT_FALSE(AppendDurably(folder + "\\NoSuchFolder\\x", "y"));
}

TEST_F(Win32PrivateFiles, ASecretEveryoneMayReadIsNamed) {
  ASSERT_TRUE(AppendDurably(file, "token = t\n"));
  const struct {
    const char* what;
    DWORD everyone;
  } cases[] = {
      {"Everyone may read", GENERIC_READ},
      {"Everyone may write", FILE_GENERIC_WRITE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SetAccess(file, c.everyone));
    EXPECT_EQ(FindSecretExposed(file), file);
  }
  EXPECT_EQ(FindSecretExposed(folder + "\\missing.conf"), folder + "\\missing.conf");
}

}  // namespace
