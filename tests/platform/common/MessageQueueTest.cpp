// The message queue rules every platform shares: posted before quit before timer ticks, one
// pending tick per timer, a timer keeps its grid, setting an id again replaces it.
#include <gtest/gtest.h>

#include "platform/common/MessageQueue.h"

using platform::Message;
using platform::common::MessageQueue;
using Take = MessageQueue::Take;

namespace {
// A made-up handle value: the tests only store it in timers and compare it with what comes out.
platform::WindowHandle const kWindow = reinterpret_cast<platform::WindowHandle>(0x1000);
void Proc(platform::WindowHandle, unsigned, std::uintptr_t, std::uint32_t) {}

struct Queue : ::testing::Test {
  MessageQueue q;
  Message m{};
  // Asks the queue what is due at time `now` and fills `m` with it.
  Take Next(std::uint64_t now) { return q.Next(now, &m); }
};
}  // namespace

// The timer is set at time 0 with period 100, so at 500 its tick is pending from the start. It
// still comes last: the two posted messages come first in posting order, then the quit with its
// code 7 in wParam.
TEST_F(Queue, PostedMessagesComeBeforeQuitAndQuitBeforeTimers) {
  q.SetTimer(kWindow, 1, 100, nullptr, 0);
  q.PostQuit(7);
  q.Post(Message{kWindow, 0x400, 1, 0, 0});
  q.Post(Message{kWindow, 0x401, 2, 0, 0});
  ASSERT_EQ(Next(500), Take::Message);
  EXPECT_EQ(m.message, 0x400u);
  ASSERT_EQ(Next(500), Take::Message);
  EXPECT_EQ(m.message, 0x401u);
  ASSERT_EQ(Next(500), Take::Quit);
  EXPECT_EQ(m.wParam, 7u);
  ASSERT_EQ(Next(500), Take::Message);
  EXPECT_EQ(m.message, platform::kMsgTimer);
  EXPECT_EQ(m.wParam, 1u);
  // A timer set without a procedure gives lParam 0.
  EXPECT_EQ(m.lParam, 0);
}

// Set at time 0 with period 1000, so nothing is due at 999. By 5500 the ticks at 1000 through 5000
// have all passed, yet they yield one message. The next due time stays on the grid at 6000, not
// 5500 + 1000.
TEST_F(Queue, TicksMissedWhileBusyAreCoalescedAndTheGridIsKept) {
  q.SetTimer(kWindow, 3, 1000, Proc, 0);
  EXPECT_EQ(Next(999), Take::Nothing);
  // Busy (or asleep) for five periods: one tick only.
  ASSERT_EQ(Next(5500), Take::Message);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(reinterpret_cast<platform::TimerProc>(m.lParam), &Proc);
  EXPECT_EQ(Next(5500), Take::Nothing);
  EXPECT_EQ(q.NextTimerDue(), 6000u);
  ASSERT_EQ(Next(6000), Take::Message);
}

// The last argument is the start time. Resetting id 1 at 150 keeps one timer and moves its first
// tick to 150 + 200 = 350.
TEST_F(Queue, SettingARunningIdReplacesItAndDropsItsPendingTick) {
  q.SetTimer(kWindow, 1, 200, nullptr, 0);
  q.SetTimer(kWindow, 1, 200, nullptr, 150);
  ASSERT_EQ(q.Timers().size(), 1u);
  EXPECT_EQ(Next(300), Take::Nothing);  // due at 350 now, not 200
  q.SetTimer(kWindow, 2, 1000, Proc, 0);
  EXPECT_EQ(q.Timers().size(), 2u);
  // Pending at 1000, then replaced: no tick at 1000.
  q.SetTimer(kWindow, 2, 1000, Proc, 1000);
  // At 1000 only id 1's tick, pending since 350, is delivered. Id 2 now starts at 1000 and is
  // first due at 2000.
  ASSERT_EQ(Next(1000), Take::Message);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(Next(1000), Take::Nothing);
}

// KillTimer answers true only while the id exists; with no timer left there is no next due time.
TEST_F(Queue, KillingATimerDropsItsPendingTick) {
  q.SetTimer(kWindow, 1, 200, nullptr, 0);
  EXPECT_TRUE(q.KillTimer(kWindow, 1));
  EXPECT_EQ(Next(1000), Take::Nothing);
  EXPECT_FALSE(q.KillTimer(kWindow, 1));
  EXPECT_FALSE(q.NextTimerDue().has_value());
}

// The due times are 1000, 1050 and 1100, all past at 2000. Ticks come out in that order, not by id
// or by the order the timers were set. Id 1 has missed several periods of 200 but gives one tick.
TEST_F(Queue, TheOldestPendingTickGoesFirst) {
  q.SetTimer(kWindow, 3, 1000, Proc, 0);
  q.SetTimer(kWindow, 1, 200, nullptr, 900);  // due at 1100
  q.SetTimer(kWindow, 2, 1000, Proc, 50);     // due at 1050
  ASSERT_EQ(Next(2000), Take::Message);
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_EQ(Next(2000), Take::Message);
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_EQ(Next(2000), Take::Message);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(Next(2000), Take::Nothing);
}

// A timer is keyed by window and id together, so id 1 under two windows makes two timers, and
// killing one leaves the other.
TEST_F(Queue, TimersOfDifferentWindowsAreDistinct) {
  auto other = reinterpret_cast<platform::WindowHandle>(0x2000);
  q.SetTimer(kWindow, 1, 100, nullptr, 0);
  q.SetTimer(other, 1, 100, nullptr, 0);
  EXPECT_EQ(q.Timers().size(), 2u);
  EXPECT_TRUE(q.KillTimer(other, 1));
  ASSERT_EQ(Next(100), Take::Message);
  EXPECT_EQ(m.window, kWindow);
}
