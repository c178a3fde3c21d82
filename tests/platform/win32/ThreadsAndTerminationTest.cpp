// Detached threads and process termination on Windows: a thread runs its procedure with its
// argument under the id it was given; a started process ends with the exit code asked for; ids
// that name no process open nothing.
#include <gtest/gtest.h>

#include <atomic>

#include "TestApplicationProcess.h"
#include "platform/ProcessTermination.h"
#include "platform/Threads.h"

using namespace platform;

namespace {

struct Ran {
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> done{false};
};

std::uint32_t Record(void* arg) {
  auto* ran = static_cast<Ran*>(arg);
  ran->threadId = GetCurrentThreadId();
  ran->done = true;
  return 0;
}

}  // namespace

TEST(Win32Threads, ADetachedThreadRunsWithItsArgumentUnderItsId) {
  Ran ran;
  std::uint32_t id = 0;
  ASSERT_TRUE(StartDetachedThread(Record, &ran, &id));
  for (int i = 0; i < 1000 && !ran.done; ++i) Sleep(10);
  ASSERT_TRUE(ran.done);
  EXPECT_EQ(ran.threadId.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_FALSE(StartDetachedThread(nullptr, &ran, &id));
}

TEST(Win32ProcessTermination, AStartedProcessEndsWithTheExitCodeAskedFor) {
  TestApplicationProcess app("vorlend-terminate-probe.exe");
  ASSERT_TRUE(app.Started());
  ProcessTerminationHandle* process = OpenProcessToTerminate(static_cast<int>(app.Id()));
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(TerminateOpenedProcess(process, 7));
  CloseProcessToTerminate(process);
  EXPECT_EQ(app.WaitForExit(10000), 7u);
}

TEST(Win32ProcessTermination, IdsThatNameNoProcessOpenNothing) {
  for (int id : {0, -1, -4, 0x7FFFFFF0}) EXPECT_EQ(OpenProcessToTerminate(id), nullptr) << id;
  EXPECT_FALSE(TerminateOpenedProcess(nullptr, 0));
  CloseProcessToTerminate(nullptr);
}
