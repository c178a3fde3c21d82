// Which input events the lock-down hooks swallow: pure decisions on the event and the key state,
// so that the same rules hold (and are tested) on every platform.
#pragma once

#include <cstdint>

enum class HookVerdict { Pass, Swallow };

// State of the Control key when an event is decided: asyncControl as AsyncKeyState reports it
// (any bit set counts), queuedControl as KeyState reports it (negative while down).
struct ControlKeyState {
  std::int16_t asyncControl;
  std::int16_t queuedControl;
};

// The keyboard rules: the Windows keys on key-down, Ctrl+Esc, and Alt+Tab, Alt+Esc, Alt+F4 in
// their down and up events are swallowed; everything else passes.
HookVerdict KeyboardVerdict(int nCode, unsigned message, std::uint32_t vkCode, std::uint32_t flags,
                            ControlKeyState control);

// The mouse rules: left double-clicks and right-button presses are swallowed.
HookVerdict MouseVerdict(int nCode, unsigned message);
