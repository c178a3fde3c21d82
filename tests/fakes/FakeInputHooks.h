// Hooks for platform/InputHooks.h: installation that can be refused per kind, scripted key
// states, and a next hook whose answer and calls are recorded.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/InputHooks.h"

namespace fake::input_hooks {

void FailKeyboardHook(bool fail);
void FailMouseHook(bool fail);
// Installed hooks (in order) and the procedures they run; removed ones leave this list.
std::vector<platform::HookHandle> Installed();
platform::HookProc KeyboardProc();  // null when no keyboard hook is installed
platform::HookProc MouseProc();

void SetAsyncKeyState(std::uint32_t vk, std::int16_t state);
void SetKeyState(std::uint32_t vk, std::int16_t state);

// What the next hook in the chain answers, and the calls it received.
void SetNextHookResult(platform::HookResult result);
struct NextHookCall {
  platform::HookHandle hook;
  int nCode;
  std::uintptr_t wParam;
};
std::vector<NextHookCall> NextHookCalls();

void Reset();

}  // namespace fake::input_hooks
