// As root, on the machine itself: a real user's processes end at logoff, nobody else's do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/UserLogoff.h"
#include "support/RealUser.h"
#include "support/SleepingChild.h"

using platform::LogOffUser;

TEST(PosixLogoff, TheUsersProcessesEndAndNobodyElses) {
  if (!RunningAsRoot())
    GTEST_SKIP() << "needs root to create a user and run a program as that user";
  RealUser user("vorlendlogoff");
  ASSERT_TRUE(user.usable()) << user.refusal();
  ProgramAs shell(user, "explorer.exe");
  ProgramAs word(user, "winword.exe");
  ASSERT_TRUE(shell.listed());
  ASSERT_TRUE(word.listed());
  const pid_t bystander = SleepingChild();

  EXPECT_TRUE(LogOffUser(user.name().c_str()));
  EXPECT_TRUE(shell.Ended(10000));
  EXPECT_TRUE(word.Ended(10000));
  EXPECT_EQ(shell.signal(), SIGKILL);
  EXPECT_EQ(waitpid(bystander, nullptr, WNOHANG), 0);  // still running
  kill(bystander, SIGKILL);
  waitpid(bystander, nullptr, 0);
}
