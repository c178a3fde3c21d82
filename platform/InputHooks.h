// System-wide keyboard and mouse hooks, the keyboard state, and the input message and key
// numbers the workstation lock-down looks at.
#pragma once

#include <cstdint>

namespace platform {

// Hook procedure codes and input messages as the hooks receive them.
constexpr int kHookAction = 0;
constexpr unsigned kMsgKeyDown = 0x100;
constexpr unsigned kMsgKeyUp = 0x101;
constexpr unsigned kMsgSysKeyDown = 0x104;
constexpr unsigned kMsgSysKeyUp = 0x105;
constexpr unsigned kMsgLButtonDown = 0x201;
constexpr unsigned kMsgLButtonUp = 0x202;
constexpr unsigned kMsgLButtonDblClk = 0x203;
constexpr unsigned kMsgRButtonDown = 0x204;
constexpr unsigned kMsgRButtonUp = 0x205;

// Virtual key codes.
constexpr std::uint32_t kVkTab = 9;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkEscape = 27;
constexpr std::uint32_t kVkLWin = 91;
constexpr std::uint32_t kVkRWin = 92;
constexpr std::uint32_t kVkF4 = 115;

// Flag of a low-level keyboard event: Alt is held.
constexpr std::uint32_t kKeyFlagAltDown = 0x20;

// One low-level keyboard event; the keyboard hook's lParam points at one.
struct KeyboardEvent {
  std::uint32_t vkCode;
  std::uint32_t scanCode;
  std::uint32_t flags;
  std::uint32_t time;
  std::uintptr_t dwExtraInfo;
};

using HookHandle = void*;
using HookResult = std::intptr_t;
using HookProc = HookResult (*)(int nCode, std::uintptr_t wParam, std::intptr_t lParam);

// Installs a low-level keyboard hook / a mouse hook for every thread of the desktop, run by this
// program's own module. Null when the system refuses (or has no such hook).
HookHandle InstallKeyboardHook(HookProc proc);
HookHandle InstallMouseHook(HookProc proc);
// Removes a hook; a null or stale handle is ignored.
void RemoveHook(HookHandle hook);
// Passes an event on to the next hook in the chain and returns its answer.
HookResult CallNextHook(HookHandle hook, int nCode, std::uintptr_t wParam, std::intptr_t lParam);

// State of a key right now, whatever the message queues say (non-zero when it is or was
// pressed), and as the calling thread's queue last saw it (negative while it is down).
std::int16_t AsyncKeyState(std::uint32_t vk);
std::int16_t KeyState(std::uint32_t vk);

}  // namespace platform
