// The swallow-or-pass rules of the keyboard and mouse lock-down hooks.
#include "enforce/LockDownRules.h"

#include "platform/InputHooks.h"

using namespace platform;

HookVerdict KeyboardVerdict(int nCode, unsigned message, std::uint32_t vkCode, std::uint32_t flags,
                            ControlKeyState control) {
  // Only action codes are judged; every other hook code passes untouched.
  if (nCode != kHookAction) return HookVerdict::Pass;

  if (message == kMsgKeyDown) {
    // These two rules hold only on key-down; Ctrl+Esc uses the Control state asked at that moment.
    if (vkCode == kVkLWin || vkCode == kVkRWin) return HookVerdict::Swallow;
    if (vkCode == kVkEscape && control.asyncControl != 0) return HookVerdict::Swallow;
  }
  const bool keyMessage = message == kMsgKeyDown || message == kMsgKeyUp ||
                          message == kMsgSysKeyDown || message == kMsgSysKeyUp;
  if (keyMessage) {
    // Alt comes from the event's own flags, so Alt+Tab, Alt+Esc and Alt+F4 are caught in down, up
    // and system events alike.
    const bool altHeld = (flags & kKeyFlagAltDown) != 0;
    if (altHeld && (vkCode == kVkTab || vkCode == kVkEscape || vkCode == kVkF4))
      return HookVerdict::Swallow;
    // With Control down in the queued state, Escape is swallowed in its up events too.
    if (vkCode == kVkEscape && control.queuedControl < 0) return HookVerdict::Swallow;
  }
  return HookVerdict::Pass;
}

HookVerdict MouseVerdict(int nCode, unsigned message) {
  // Left double-clicks and right-button presses are swallowed; every other mouse event passes.
  if (nCode == kHookAction && (message == kMsgLButtonDblClk || message == kMsgRButtonDown)) {
    return HookVerdict::Swallow;
  }
  return HookVerdict::Pass;
}
