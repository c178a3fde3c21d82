// As root, the real agent under this test as its service manager: the customer "1000000025" is
// logged on (a shell "explorer.exe" of that user), starts Word, Messenger and a program the agent
// does not manage; Messenger is ended at once, Word once its credit is used up, each with its
// notice.
#include "support/ChildProcess.h"
#include "support/NotifySocket.h"
#include "support/RealUser.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// When a program ends, seen by reaping it as soon as it does (so that it leaves the process
// table at once, as it would under a user's shell).
struct Watched {
  ProgramAs& program;
  Clock::time_point started;
  double lived = -1;  // seconds from its start to its end; -1 while it runs

  bool Running() {
    if (lived < 0 && program.Ended(0))
      lived = std::chrono::duration<double>(Clock::now() - started).count();
    return lived < 0;
  }
};

const char kWordLine[] =
    "Information compte: Votre cr\xC3\xA9"
    "dit pour l'application Microsoft Word est \xC3\xA9puis\xC3\xA9!\n";
const char kMessengerLine[] =
    "Information compte: Vous ne pouvez pas utiliser l'application msmsgs.exe, car vous "
    "n'\xC3\xAAtes pas abonn\xC3\xA9 \xC3\xA0 celui-ci.\\n\n";

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

TEST(MeteringRoad, WordEndsWhenItsCreditIsUsedUpMessengerAtOnceAndOtherProgramsRunOn) {
  if (!RunningAsRoot())
    GTEST_SKIP()
        << "needs root to create the customer as a real user and run programs as that user";

  RealUser customer("1000000025");
  ASSERT_TRUE(customer.usable()) << customer.refusal();
  ProgramAs shell(customer, "explorer.exe");
  ASSERT_TRUE(shell.listed());
  if (!WaitUntilOnlyOurs("explorer.exe", shell.pid(), 60000))
    GTEST_SKIP() << "another program named explorer.exe keeps running on this machine";

  const struct Scratch {
    std::string dir = MakeTempDir();
    ~Scratch() { RemoveTree(dir); }
  } scratch;
  const std::string& dir = scratch.dir;
  NotifySocket manager(dir + "/notify");
  ASSERT_TRUE(manager.bound());
  ChildProcess agent(
      VORLEND_BINARY,
      {{}, {{"NOTIFY_SOCKET", dir + "/notify"}, {"VORLEND_SYSTEMD_UNIT_DIR", dir}}, dir});
  ASSERT_EQ(manager.Receive(30000), "READY=1");
  // The watch looks once a second; give it time to find the shell and admit the customer.
  std::this_thread::sleep_for(std::chrono::seconds(3));

  ProgramAs otherProgram(customer, "notepad.exe");
  const Clock::time_point messengerStarts = Clock::now();
  ProgramAs messengerProgram(customer, "msmsgs.exe");
  Watched messenger{messengerProgram, messengerStarts};
  const Clock::time_point wordStarts = Clock::now();
  ProgramAs wordProgram(customer, "winword.exe");
  Watched word{wordProgram, wordStarts};
  ASSERT_TRUE(otherProgram.listed() && messengerProgram.listed() && wordProgram.listed());

  // Messenger is watched meanwhile, so that its end is timed when it comes.
  WaitFor(
      [&] {
        messenger.Running();
        return !word.Running();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(10));
  EXPECT_FALSE(messenger.Running());
  EXPECT_EQ(messengerProgram.signal(), SIGKILL);
  EXPECT_LT(messenger.lived, 1.0);
  ASSERT_FALSE(word.Running()) << "Word still runs a minute after it started";
  EXPECT_EQ(wordProgram.signal(), SIGKILL);
  EXPECT_GE(word.lived, 44.0);
  EXPECT_LE(word.lived, 50.0);
  // A few more refreshes: nothing else is touched.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(otherProgram.Ended(0));
  EXPECT_FALSE(shell.Ended(0));

  ASSERT_EQ(kill(agent.pid(), SIGTERM), 0);
  EXPECT_EQ(manager.Receive(30000), "STOPPING=1");
  ASSERT_TRUE(agent.Wait(30000));
  EXPECT_EQ(agent.status(), 0);
  EXPECT_EQ(Count(agent.out(), kMessengerLine), 1u) << agent.out();
  EXPECT_EQ(Count(agent.out(), kWordLine), 1u) << agent.out();
  EXPECT_EQ(agent.err(), "");
}

}  // namespace
