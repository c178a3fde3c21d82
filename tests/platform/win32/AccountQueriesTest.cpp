// Who the customer is and what rights the agent holds, on Windows: the Administrators alias in
// the token, the shell's "Logon User Name" registry value, and the environment without case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Environment.h"
#include "platform/LogonName.h"
#include "platform/Privileges.h"
#include "platform/win32/WindowsApi.h"

using namespace platform;

namespace {

bool AdministratorsEnabled() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &administrators))
    return false;
  BOOL member = FALSE;
  CheckTokenMembership(nullptr, administrators, &member);
  FreeSid(administrators);
  return member != FALSE;
}

const char kExplorerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";

// Sets (or with a null value removes) "Logon User Name" for the test's duration.
class LogonValue {
public:
  LogonValue(const void* bytes, DWORD size) {
    RegCreateKeyA(HKEY_CURRENT_USER, kExplorerKey, &key_);
    if (bytes != nullptr)
      RegSetValueExA(key_, "Logon User Name", 0, REG_SZ, static_cast<const BYTE*>(bytes), size);
    else
      RegDeleteValueA(key_, "Logon User Name");
  }
  ~LogonValue() {
    RegDeleteValueA(key_, "Logon User Name");
    RegCloseKey(key_);
  }

private:
  HKEY key_ = nullptr;
};

}  // namespace

TEST(Win32Privileges, AnEnabledAdministratorsGroupIsFound) {
  const bool answer = ProcessInAdministratorsGroup();
  std::printf("this process is %sin the Administrators group\n", answer ? "" : "not ");
  // Every enabled membership is in the token's list; the list may also hold deny-only ones.
  if (AdministratorsEnabled()) {
    EXPECT_TRUE(answer);
  }
}

TEST(Win32LogonName, TheShellsValueIsReadWithOrWithoutItsTerminator) {
  {
    LogonValue value("1000000025", 11);
    std::string name = "untouched";
    ASSERT_TRUE(ReadLogonUserName(name));
    EXPECT_EQ(name, "1000000025");
  }
  {
    LogonValue value("gerant", 6);  // stored without its terminator
    std::string name;
    ASSERT_TRUE(ReadLogonUserName(name));
    EXPECT_EQ(name, "gerant");
  }
  {
    LogonValue none(nullptr, 0);
    std::string name = "untouched";
    EXPECT_FALSE(ReadLogonUserName(name));
    EXPECT_EQ(name, "untouched");
  }
}

TEST(Win32Environment, NamesAreFoundInAnyCase) {
  ASSERT_EQ(_putenv("VORLEND_TEST_USERNAME=client42"), 0);
  for (const char* name :
       {"VORLEND_TEST_USERNAME", "vorlend_test_username", "Vorlend_Test_UserName"}) {
    const char* value = GetEnvironmentValue(name);
    ASSERT_NE(value, nullptr) << name;
    EXPECT_STREQ(value, "client42");
  }
  EXPECT_EQ(GetEnvironmentValue("VORLEND_TEST_NOT_SET"), nullptr);
  EXPECT_EQ(GetEnvironmentValue(""), nullptr);
  EXPECT_EQ(GetEnvironmentValue("VORLEND_TEST_USERNAME=client42"), nullptr);
  EXPECT_EQ(GetEnvironmentValue(nullptr), nullptr);
}
