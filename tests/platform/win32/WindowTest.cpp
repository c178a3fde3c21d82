// The hidden window and its message loop on the real Windows queue: creation, posted messages
// (also from another thread), the quit request, timers with and without a procedure, their
// replacement, killing and coalescing, and the default answer to the end of the session.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/Window.h"
#include "platform/win32/ServiceControl.h"
#include "platform/win32/WindowsApi.h"
// After windows.h.
#include <wtsapi32.h>

using namespace platform;

namespace {

struct Seen {
  WindowHandle window;
  unsigned message;
  WParam wParam;
  LParam lParam;
  bool byTimerProc;
};
std::vector<Seen> gSeen;
LResult gCreateAnswer = 0;

LResult RecordingProcedure(WindowHandle hwnd, unsigned message, WParam wParam, LParam lParam) {
  if (message == kMsgCreate || message == kMsgTimer || message >= 0x400 /* WM_USER */ ||
      message == kMsgQueryEndSession || message == kMsgUserChanged) {
    gSeen.push_back({hwnd, message, wParam, lParam, false});
    if (message == kMsgCreate) return gCreateAnswer;
    if (message == kMsgQueryEndSession) return DefaultWindowProc(hwnd, message, wParam, lParam);
    return 0;
  }
  return DefaultWindowProc(hwnd, message, wParam, lParam);
}

void RecordingTimerProc(WindowHandle hwnd, unsigned message, std::uintptr_t id, std::uint32_t) {
  gSeen.push_back({hwnd, message, id, 0, true});
}

constexpr unsigned kMsgMarker = 0x400 + 7;

class Win32Window : public ::testing::Test {
protected:
  void SetUp() override {
    gSeen.clear();
    gCreateAnswer = 0;
    className_ = "VorlendTest" + std::to_string(++classSerial_);
    ASSERT_TRUE(RegisterWindowClass(
        WindowClass{kClassStyleDoubleClicks, RecordingProcedure, nullptr, className_.c_str()}));
    window_ = Create();
    if (window_ == nullptr)
      GTEST_SKIP() << "no window can be created: Windows needs a display (run under xvfb-run)";
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(reinterpret_cast<HWND>(window_));
    // Leave nothing in the thread's queue for the next test.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  WindowHandle Create() {
    return CreateHiddenWindow(WindowCreation{kExStyleWindowEdge, className_.c_str(), "Windows App",
                                             kStyleMaximize, kUseDefaultPosition,
                                             kUseDefaultPosition, 544, 375, nullptr});
  }
  // The next message of the loop, dispatched as the agent's loop does.
  Message Take() {
    Message msg{};
    EXPECT_TRUE(GetWindowMessage(&msg));
    DispatchWindowMessage(msg);
    return msg;
  }
  bool TimerTickWaiting() {
    MSG m;
    return PeekMessageA(&m, reinterpret_cast<HWND>(window_), WM_TIMER, WM_TIMER, PM_NOREMOVE) !=
           FALSE;
  }

  static int classSerial_;
  std::string className_;
  WindowHandle window_ = nullptr;
};
int Win32Window::classSerial_ = 0;

TEST_F(Win32Window, CreationCallsTheProcedureFirstAndTheClassIsRegisteredOnce) {
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].message, kMsgCreate);
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(window_)));
  HideWindow(window_);
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(window_)));

  EXPECT_FALSE(
      RegisterWindowClass(WindowClass{0, RecordingProcedure, nullptr, className_.c_str()}));
  EXPECT_FALSE(RegisterWindowClass(WindowClass{0, nullptr, nullptr, "VorlendNoProcedure"}));

  // A procedure that answers -1 to its creation refuses the window.
  gCreateAnswer = -1;
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(CreateHiddenWindow(WindowCreation{0, "VorlendNoSuchClass", "", 0, 0, 0, 1, 1, nullptr}),
            nullptr);
}

TEST_F(Win32Window, PostedMessagesArriveInOrderFromAnyThreadThenTheQuit) {
  ASSERT_TRUE(PostWindowMessage(window_, kMsgUserChanged, 11, 0));
  std::thread other([this] { EXPECT_TRUE(PostWindowMessage(window_, kMsgMarker, 22, -5)); });
  other.join();
  PostQuit(42);

  Message msg = Take();
  EXPECT_EQ(msg.window, window_);
  EXPECT_EQ(msg.message, kMsgUserChanged);
  EXPECT_EQ(msg.wParam, 11u);
  msg = Take();
  EXPECT_EQ(msg.message, kMsgMarker);
  EXPECT_EQ(msg.wParam, 22u);
  EXPECT_EQ(msg.lParam, -5);

  Message quit{};
  EXPECT_FALSE(GetWindowMessage(&quit));
  EXPECT_EQ(quit.wParam, 42u);
  ASSERT_EQ(gSeen.size(), 3u);  // create, then the two posted messages through the procedure
  EXPECT_EQ(gSeen[1].message, kMsgUserChanged);
  EXPECT_EQ(gSeen[2].message, kMsgMarker);

  EXPECT_FALSE(PostWindowMessage(nullptr, kMsgMarker, 0, 0));
  DestroyWindow(reinterpret_cast<HWND>(window_));
  EXPECT_FALSE(PostWindowMessage(window_, kMsgMarker, 0, 0));
  window_ = nullptr;
}

TEST_F(Win32Window, TimerTicksReachTheirProcedureOrTheWindowProcedure) {
  ASSERT_TRUE(SetWindowTimer(window_, 3, 30, RecordingTimerProc));
  ASSERT_TRUE(SetWindowTimer(window_, 1, 30, nullptr));
  bool procTick = false, windowTick = false;
  for (int i = 0; i < 20 && !(procTick && windowTick); ++i) {
    const Message msg = Take();
    ASSERT_EQ(msg.message, kMsgTimer);
    ASSERT_EQ(msg.window, window_);
    const Seen& seen = gSeen.back();
    EXPECT_EQ(seen.message, kMsgTimer);
    EXPECT_EQ(seen.wParam, msg.wParam);
    if (msg.wParam == 3) {
      EXPECT_TRUE(seen.byTimerProc) << "timer 3 has a procedure";
      procTick = true;
    } else {
      EXPECT_EQ(msg.wParam, 1u);
      EXPECT_FALSE(seen.byTimerProc) << "timer 1 has none";
      windowTick = true;
    }
  }
  EXPECT_TRUE(procTick && windowTick);
  EXPECT_TRUE(KillWindowTimer(window_, 3));
  EXPECT_TRUE(KillWindowTimer(window_, 1));
  EXPECT_FALSE(KillWindowTimer(window_, 1));
}

TEST_F(Win32Window, PostedMessagesAndTheQuitComeBeforeADueTick) {
  ASSERT_TRUE(SetWindowTimer(window_, 1, 10, nullptr));
  Sleep(100);  // the tick is due
  ASSERT_TRUE(PostWindowMessage(window_, kMsgMarker, 1, 0));
  PostQuit(7);
  EXPECT_EQ(Take().message, kMsgMarker);
  Message quit{};
  EXPECT_FALSE(GetWindowMessage(&quit));
  EXPECT_EQ(quit.wParam, 7u);
  EXPECT_EQ(Take().message, kMsgTimer);
}

TEST_F(Win32Window, TicksMissedWhileBusyAreCoalescedIntoOne) {
  ASSERT_TRUE(SetWindowTimer(window_, 2, 400, nullptr));
  Sleep(1300);  // three periods
  EXPECT_EQ(Take().wParam, 2u);
  // The next one is a period away, not two more waiting.
  EXPECT_FALSE(TimerTickWaiting());
}

TEST_F(Win32Window, KillingDropsThePendingTickAndSettingAgainReplacesTheTimer) {
  ASSERT_TRUE(SetWindowTimer(window_, 1, 10, RecordingTimerProc));
  Sleep(100);
  ASSERT_TRUE(KillWindowTimer(window_, 1));
  EXPECT_FALSE(TimerTickWaiting());

  // Id 1 now without a procedure, replacing the one with a procedure: its ticks reach the window.
  ASSERT_TRUE(SetWindowTimer(window_, 1, 10, RecordingTimerProc));
  ASSERT_TRUE(SetWindowTimer(window_, 1, 10, nullptr));
  const Message msg = Take();
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(gSeen.back().byTimerProc);
  EXPECT_TRUE(KillWindowTimer(window_, 1));
}

TEST_F(Win32Window, TheEndOfTheSessionIsAgreedToByDefault) {
  EXPECT_EQ(DefaultWindowProc(window_, kMsgQueryEndSession, 0, 0), 1);
  // What Windows asks every top-level window reaches the procedure, whose default answer is "yes".
  EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(window_), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(gSeen.back().message, kMsgQueryEndSession);
}

std::vector<std::uint32_t> gControls;
void RecordControl(std::uint32_t opcode) { gControls.push_back(opcode); }

TEST_F(Win32Window, TheServiceManagersNoticeOfALogoffAsksTheWindowAsWindowsWould) {
  gControls.clear();
  // Outside a service the registration fails, but the control procedure is the one called.
  RegisterServiceControl("VorlendTest", RecordControl);
  const struct {
    DWORD control, event;
    bool asked;
  } cases[] = {
      {SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON, false},
      {SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF, true},
      {SERVICE_CONTROL_INTERROGATE, WTS_SESSION_LOGOFF,
       false},  // an event type only means something with a session change
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    gSeen.clear();
    EXPECT_EQ(win32::ServiceControlHandler(c.control, c.event, nullptr, nullptr),
              static_cast<DWORD>(NO_ERROR));
    PostWindowMessage(window_, kMsgMarker, 0, 0);
    while (Take().message != kMsgMarker) {
    }
    ASSERT_EQ(gSeen.size(), c.asked ? 2u : 1u);
    if (c.asked) {
      EXPECT_EQ(gSeen[0].window, window_);
      EXPECT_EQ(gSeen[0].message, kMsgQueryEndSession);
      EXPECT_EQ(gSeen[0].lParam, static_cast<LParam>(ENDSESSION_LOGOFF));
    }
  }
  EXPECT_EQ(gControls, (std::vector<std::uint32_t>{SERVICE_CONTROL_SESSIONCHANGE,
                                                   SERVICE_CONTROL_SESSIONCHANGE,
                                                   SERVICE_CONTROL_INTERROGATE}));
}

// The boundary's own names keep the Windows values of the messages, styles and positions.
static_assert(kMsgCreate == static_cast<unsigned>(WM_CREATE), "WM_CREATE");
static_assert(kMsgDestroy == static_cast<unsigned>(WM_DESTROY), "WM_DESTROY");
static_assert(kMsgQueryEndSession == static_cast<unsigned>(WM_QUERYENDSESSION),
              "WM_QUERYENDSESSION");
static_assert(kMsgQuit == static_cast<unsigned>(WM_QUIT), "WM_QUIT");
static_assert(kMsgUserChanged == static_cast<unsigned>(WM_USERCHANGED), "WM_USERCHANGED");
static_assert(kMsgInitDialog == static_cast<unsigned>(WM_INITDIALOG), "WM_INITDIALOG");
static_assert(kMsgCommand == static_cast<unsigned>(WM_COMMAND), "WM_COMMAND");
static_assert(kMsgTimer == static_cast<unsigned>(WM_TIMER), "WM_TIMER");
static_assert(kClassStyleDoubleClicks == static_cast<unsigned>(CS_DBLCLKS), "CS_DBLCLKS");
static_assert(kExStyleWindowEdge == static_cast<unsigned>(WS_EX_WINDOWEDGE), "WS_EX_WINDOWEDGE");
static_assert(kStyleMaximize == static_cast<unsigned>(WS_MAXIMIZE), "WS_MAXIMIZE");
static_assert(kUseDefaultPosition == CW_USEDEFAULT, "CW_USEDEFAULT");

}  // namespace
