// Administrator membership and the two ways of reading the current user's name.
#include <gtest/gtest.h>

#include <memory>

#include "enforce/Privileges.h"
#include "fakes/FakeEnvironment.h"
#include "fakes/FakeLogonName.h"
#include "fakes/FakePlatformTest.h"
#include "fakes/FakePrivileges.h"

using Privileges = fake::PlatformTest;

TEST_F(Privileges, AdministratorMembership) {
  EXPECT_FALSE(IsUserAdmin());
  fake::privileges::SetAdministrator(true);
  EXPECT_TRUE(IsUserAdmin());
}

TEST_F(Privileges, LogonNameIsACopyForTheCaller) {
  char sentinel[] = "untouched";
  char* name = sentinel;
  EXPECT_FALSE(GetLogonUsername(&name));
  EXPECT_EQ(name, sentinel);
  EXPECT_FALSE(GetLogonUsername(nullptr));

  fake::logon_name::Set("1000000025");
  ASSERT_TRUE(GetLogonUsername(&name));
  std::unique_ptr<char[]> owned(name);
  EXPECT_STREQ(name, "1000000025");
}

TEST_F(Privileges, UsernameFromTheEnvironmentInAnyCase) {
  const char* name = "x";
  EXPECT_FALSE(GetUsername(&name));
  EXPECT_EQ(name, nullptr);

  fake::environment::Set("USERNAME", "jdupont");
  ASSERT_TRUE(GetUsername(&name));
  EXPECT_STREQ(name, "jdupont");
}
