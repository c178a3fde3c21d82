// The owner lookup through the security descriptor: it answers for processes of this user, names
// the same account for them, refuses names that do not fit, and fails for a process that is gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "TestApplicationProcess.h"
#include "platform/ProcessOwner.h"

using namespace platform;

TEST(Win32ProcessOwner, NamesTheSameAccountForThisProcessAndOneItStarted) {
  char own[31];
  ASSERT_TRUE(GetProcessOwnerName(GetCurrentProcessId(), own, sizeof own));
  EXPECT_GT(std::strlen(own), 0u);
  EXPECT_EQ(std::strchr(own, '\\'), nullptr) << "the name comes without its domain: " << own;
  // What the test log shows of the account that owns a process started here (under Wine, a
  // built-in account).
  std::printf("owner of this process: %s\n", own);

  TestApplicationProcess app("vorlend-owner-probe.exe");
  ASSERT_TRUE(app.Started());
  char child[31];
  ASSERT_TRUE(GetProcessOwnerName(app.Id(), child, sizeof child));
  EXPECT_STREQ(child, own);
}

TEST(Win32ProcessOwner, TheNameMustFitWithItsTerminator) {
  char own[64];
  ASSERT_TRUE(GetProcessOwnerName(GetCurrentProcessId(), own, sizeof own));
  const std::size_t length = std::strlen(own);

  char exact[64];
  EXPECT_TRUE(GetProcessOwnerName(GetCurrentProcessId(), exact, length + 1));
  EXPECT_STREQ(exact, own);
  char shorter[64];
  EXPECT_FALSE(GetProcessOwnerName(GetCurrentProcessId(), shorter, length));
  EXPECT_FALSE(GetProcessOwnerName(GetCurrentProcessId(), shorter, 0));
  EXPECT_FALSE(GetProcessOwnerName(GetCurrentProcessId(), nullptr, sizeof own));
}

TEST(Win32ProcessOwner, FailsForAnIdThatNamesNoProcess) {
  char name[31];
  EXPECT_FALSE(GetProcessOwnerName(0xFFFFFFF0u, name, sizeof name));
  EXPECT_FALSE(
      GetProcessOwnerName(0, name, sizeof name));  // the idle process has no object to open
}
