// The Linux message loop with real threads and the real clock: posting from another thread wakes
// it, timers reach their procedure or the window procedure, a quit request ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/posix/WindowRegistry.h"

namespace {

std::vector<unsigned> gSeen;
std::atomic<int> gProcTicks{0};

platform::LResult Record(platform::WindowHandle, unsigned message, platform::WParam,
                         platform::LParam) {
  gSeen.push_back(message);
  return 0;
}
void CountTick(platform::WindowHandle, unsigned message, std::uintptr_t id, std::uint32_t) {
  if (message == platform::kMsgTimer && id == 2) ++gProcTicks;
}

platform::WindowHandle MakeWindow(const char* className) {
  EXPECT_TRUE(platform::RegisterWindowClass({0, Record, nullptr, className}));
  EXPECT_FALSE(platform::RegisterWindowClass({0, Record, nullptr, className}));  // once only
  return platform::CreateHiddenWindow({0, className, "", 0, 0, 0, 0, 0, nullptr});
}

TEST(PosixWindow, CreationDeliversCreateFirst) {
  gSeen.clear();
  platform::WindowHandle w = MakeWindow("PosixCreate");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gSeen, std::vector<unsigned>{platform::kMsgCreate});
  EXPECT_EQ(platform::CreateHiddenWindow({0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr}), nullptr);
  EXPECT_FALSE(platform::PostWindowMessage(nullptr, 0x400, 0, 0));
  EXPECT_FALSE(platform::SetWindowTimer(nullptr, 1, 10, nullptr));
}

platform::LResult RefuseCreation(platform::WindowHandle hwnd, unsigned message, platform::WParam,
                                 platform::LParam) {
  if (message != platform::kMsgCreate) return 0;
  platform::SetWindowTimer(hwnd, 9, 1, nullptr);
  return -1;
}

TEST(PosixWindow, AProcedureCanRefuseItsWindowAndItsTimersGoWithIt) {
  ASSERT_TRUE(platform::RegisterWindowClass({0, RefuseCreation, nullptr, "PosixRefused"}));
  EXPECT_EQ(platform::CreateHiddenWindow({0, "PosixRefused", "", 0, 0, 0, 0, 0, nullptr}), nullptr);
  platform::SleepMilliseconds(10);
  platform::PostQuit(0);
  platform::Message m;
  EXPECT_FALSE(platform::GetWindowMessage(&m));  // no tick of the refused window's timer came first
}

TEST(PosixWindow, PostedMessagesComeBeforeAPendingTickAndWakeTheLoop) {
  platform::WindowHandle w = MakeWindow("PosixOrder");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(platform::SetWindowTimer(w, 1, 1, nullptr));
  platform::SleepMilliseconds(20);  // the tick is pending now
  std::thread([w] { platform::PostWindowMessage(w, 0x400, 7, 8); }).join();
  platform::Message m;
  ASSERT_TRUE(platform::GetWindowMessage(&m));
  EXPECT_EQ(m.message, 0x400u);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.lParam, 8);
  ASSERT_TRUE(platform::GetWindowMessage(&m));
  EXPECT_EQ(m.message, platform::kMsgTimer);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 0);
  gSeen.clear();
  platform::DispatchWindowMessage(m);
  EXPECT_EQ(gSeen, std::vector<unsigned>{platform::kMsgTimer});
  EXPECT_TRUE(platform::KillWindowTimer(w, 1));
  EXPECT_FALSE(platform::KillWindowTimer(w, 1));

  // Nothing queued and no timer: the loop sleeps until another thread posts.
  std::thread later([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::PostWindowMessage(w, 0x401, 0, 0);
  });
  ASSERT_TRUE(platform::GetWindowMessage(&m));
  EXPECT_EQ(m.message, 0x401u);
  later.join();

  platform::PostQuit(3);
  EXPECT_FALSE(platform::GetWindowMessage(&m));
  EXPECT_EQ(m.wParam, 3u);
}

TEST(PosixWindow, ATimerWithAProcedureCallsIt) {
  platform::WindowHandle w = MakeWindow("PosixTimerProc");
  ASSERT_NE(w, nullptr);
  gProcTicks = 0;
  gSeen.clear();
  ASSERT_TRUE(platform::SetWindowTimer(w, 2, 5, CountTick));
  platform::Message m;
  while (gProcTicks < 3) {
    ASSERT_TRUE(platform::GetWindowMessage(&m));
    platform::DispatchWindowMessage(m);
  }
  EXPECT_TRUE(gSeen.empty());  // the window procedure saw none of it
  platform::KillWindowTimer(w, 2);
}

TEST(PosixWindow, TheSessionEndQuestionReachesEveryWindow) {
  platform::WindowHandle a = MakeWindow("PosixSessionA");
  platform::WindowHandle b = MakeWindow("PosixSessionB");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // What SIGHUP to the service does, from the thread that takes the signals.
  std::thread([] { platform::posix::PostToAllWindows(platform::kMsgQueryEndSession); }).join();
  // Every window made so far lives on this thread's queue; each gets the question once.
  int forA = 0, forB = 0;
  platform::PostQuit(0);
  platform::Message m;
  while (platform::GetWindowMessage(&m)) {
    EXPECT_EQ(m.message, platform::kMsgQueryEndSession);
    forA += m.window == a;
    forB += m.window == b;
  }
  EXPECT_EQ(forA, 1);
  EXPECT_EQ(forB, 1);
}

TEST(PosixWindow, TheDefaultAnswerToTheSessionEndQuestionIsYes) {
  EXPECT_EQ(platform::DefaultWindowProc(nullptr, platform::kMsgQueryEndSession, 0, 0), 1);
  EXPECT_EQ(platform::DefaultWindowProc(nullptr, 0x400, 0, 0), 0);
}

}  // namespace
