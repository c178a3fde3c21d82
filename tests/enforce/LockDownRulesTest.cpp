// The swallow-or-pass tables of the keyboard and mouse lock-down hooks.
#include <gtest/gtest.h>

#include "enforce/LockDownRules.h"
#include "platform/InputHooks.h"

using namespace platform;

namespace {

constexpr HookVerdict S = HookVerdict::Swallow;
constexpr HookVerdict P = HookVerdict::Pass;
constexpr std::uint32_t kAlt = kKeyFlagAltDown;
constexpr std::uint32_t kVkA = 0x41;
constexpr unsigned kMsgChar = 0x102;
constexpr ControlKeyState kNoCtrl{0, 0};
constexpr ControlKeyState kCtrlAsyncOnly{static_cast<std::int16_t>(0x8000), 0};
constexpr ControlKeyState kCtrlPressedSinceLastAsk{1, 0};
constexpr ControlKeyState kCtrlQueuedOnly{0, -128};

struct KeyCase {
  const char* what;
  int nCode;
  unsigned message;
  std::uint32_t vk;
  std::uint32_t flags;
  ControlKeyState control;
  HookVerdict verdict;
};

const KeyCase kKeyCases[] = {
    {"Windows key down", kHookAction, kMsgKeyDown, kVkLWin, 0, kNoCtrl, S},
    {"right Windows key down", kHookAction, kMsgKeyDown, kVkRWin, 0, kNoCtrl, S},
    {"Windows key up passes", kHookAction, kMsgKeyUp, kVkLWin, 0, kNoCtrl, P},
    {"Windows key as a system key passes", kHookAction, kMsgSysKeyDown, kVkLWin, kAlt, kNoCtrl, P},
    {"Ctrl+Esc down (async state)", kHookAction, kMsgKeyDown, kVkEscape, 0, kCtrlAsyncOnly, S},
    {"Ctrl+Esc down (any async bit)", kHookAction, kMsgKeyDown, kVkEscape, 0,
     kCtrlPressedSinceLastAsk, S},
    {"Ctrl+Esc down (queued state)", kHookAction, kMsgKeyDown, kVkEscape, 0, kCtrlQueuedOnly, S},
    {"Ctrl+Esc up (queued state)", kHookAction, kMsgKeyUp, kVkEscape, 0, kCtrlQueuedOnly, S},
    {"Esc up with only the async state", kHookAction, kMsgKeyUp, kVkEscape, 0, kCtrlAsyncOnly, P},
    {"Esc alone down", kHookAction, kMsgKeyDown, kVkEscape, 0, kNoCtrl, P},
    {"Esc alone up", kHookAction, kMsgKeyUp, kVkEscape, 0, kNoCtrl, P},
    {"Tab alone", kHookAction, kMsgKeyDown, kVkTab, 0, kNoCtrl, P},
    {"F4 alone", kHookAction, kMsgKeyDown, kVkF4, 0, kNoCtrl, P},
    {"Alt+Tab system down", kHookAction, kMsgSysKeyDown, kVkTab, kAlt, kNoCtrl, S},
    {"Alt+Tab system up", kHookAction, kMsgSysKeyUp, kVkTab, kAlt, kNoCtrl, S},
    {"Alt+Tab down", kHookAction, kMsgKeyDown, kVkTab, kAlt, kNoCtrl, S},
    {"Alt+Tab up", kHookAction, kMsgKeyUp, kVkTab, kAlt, kNoCtrl, S},
    {"Alt+Esc", kHookAction, kMsgSysKeyDown, kVkEscape, kAlt, kNoCtrl, S},
    {"Alt+F4 down", kHookAction, kMsgSysKeyDown, kVkF4, kAlt, kNoCtrl, S},
    {"Alt+F4 up", kHookAction, kMsgSysKeyUp, kVkF4, kAlt, kNoCtrl, S},
    {"Alt+A", kHookAction, kMsgSysKeyDown, kVkA, kAlt, kNoCtrl, P},
    {"Alt+Tab as another message", kHookAction, kMsgChar, kVkTab, kAlt, kNoCtrl, P},
    {"not an action code", 3, kMsgKeyDown, kVkLWin, 0, kNoCtrl, P},
    {"not an action code, Alt+F4", -1, kMsgSysKeyDown, kVkF4, kAlt, kNoCtrl, P},
};

}  // namespace

TEST(KeyboardLockDown, Rules) {
  for (const KeyCase& c : kKeyCases) {
    EXPECT_EQ(KeyboardVerdict(c.nCode, c.message, c.vk, c.flags, c.control), c.verdict) << c.what;
  }
}

TEST(MouseLockDown, Rules) {
  struct Case {
    int nCode;
    unsigned message;
    HookVerdict verdict;
  } cases[] = {
      {kHookAction, kMsgRButtonDown, S},
      {kHookAction, kMsgRButtonUp, P},
      {kHookAction, kMsgLButtonDown, P},
      {kHookAction, kMsgLButtonUp, P},
      {kHookAction, kMsgLButtonDblClk, S},
      {kHookAction, 0x200 /* move */, P},
      {3, kMsgRButtonDown, P},
      {3, kMsgLButtonDblClk, P},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MouseVerdict(c.nCode, c.message), c.verdict)
        << std::hex << c.message << " code " << c.nCode;
  }
}

TEST(MouseLockDown, OfADoubleClickOnlyTheSecondPressIsSwallowed) {
  const unsigned sequence[] = {kMsgLButtonDown, kMsgLButtonUp, kMsgLButtonDblClk, kMsgLButtonUp};
  const HookVerdict expected[] = {P, P, S, P};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MouseVerdict(kHookAction, sequence[i]), expected[i]) << i;
}
