// Scripted hook installation and key state.
#include "fakes/FakeInputHooks.h"

#include <algorithm>
#include <map>

#include "fakes/FakeReset.h"

namespace fake::input_hooks {
namespace {
// What Install recorded for one handle: its kind and the procedure it runs.
struct Hook {
  bool keyboard;
  platform::HookProc proc;
};
bool gFailKeyboard = false;
bool gFailMouse = false;
std::map<platform::HookHandle, Hook> gHooks;
std::vector<platform::HookHandle> gOrder;
// Handles come from this counter, so none is null. Reset leaves it alone, so handles stay distinct
// across tests.
std::uintptr_t gNextHandle = 0x1000;
// Answers for AsyncKeyState; keys never set read as 0.
std::map<std::uint32_t, std::int16_t> gAsync;
// Answers for KeyState, kept apart from the async ones.
std::map<std::uint32_t, std::int16_t> gQueued;
// Returned by every CallNextHook until changed again.
platform::HookResult gNextResult = 0;
std::vector<NextHookCall> gCalls;

// Refusal is scripted per kind. A refused install returns null and records nothing.
platform::HookHandle Install(bool keyboard, platform::HookProc proc) {
  if (keyboard ? gFailKeyboard : gFailMouse) return nullptr;
  auto handle = reinterpret_cast<platform::HookHandle>(gNextHandle++);
  gHooks[handle] = {keyboard, proc};
  gOrder.push_back(handle);
  return handle;
}

// The procedure of the earliest-installed hook of this kind that is still installed. Every handle
// in gOrder also has an entry in gHooks, because RemoveHook erases both.
platform::HookProc ProcOf(bool keyboard) {
  for (auto handle : gOrder) {
    if (gHooks[handle].keyboard == keyboard) return gHooks[handle].proc;
  }
  return nullptr;
}
}  // namespace

void FailKeyboardHook(bool fail) { gFailKeyboard = fail; }
void FailMouseHook(bool fail) { gFailMouse = fail; }
std::vector<platform::HookHandle> Installed() { return gOrder; }
platform::HookProc KeyboardProc() { return ProcOf(true); }
platform::HookProc MouseProc() { return ProcOf(false); }
void SetAsyncKeyState(std::uint32_t vk, std::int16_t state) { gAsync[vk] = state; }
void SetKeyState(std::uint32_t vk, std::int16_t state) { gQueued[vk] = state; }
void SetNextHookResult(platform::HookResult result) { gNextResult = result; }
std::vector<NextHookCall> NextHookCalls() { return gCalls; }

void Reset() {
  gFailKeyboard = gFailMouse = false;
  gHooks.clear();
  gOrder.clear();
  gAsync.clear();
  gQueued.clear();
  gNextResult = 0;
  gCalls.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::input_hooks

namespace platform {

HookHandle InstallKeyboardHook(HookProc proc) { return fake::input_hooks::Install(true, proc); }
HookHandle InstallMouseHook(HookProc proc) { return fake::input_hooks::Install(false, proc); }

void RemoveHook(HookHandle hook) {
  using namespace fake::input_hooks;
  // An unknown or already-removed handle changes nothing.
  if (gHooks.erase(hook) == 0) return;
  gOrder.erase(std::remove(gOrder.begin(), gOrder.end(), hook), gOrder.end());
}

// Records the handle, code and wParam (lParam is dropped). It returns the scripted answer whatever
// the hook.
HookResult CallNextHook(HookHandle hook, int nCode, std::uintptr_t wParam, std::intptr_t) {
  fake::input_hooks::gCalls.push_back({hook, nCode, wParam});
  return fake::input_hooks::gNextResult;
}

std::int16_t AsyncKeyState(std::uint32_t vk) {
  auto it = fake::input_hooks::gAsync.find(vk);
  return it == fake::input_hooks::gAsync.end() ? 0 : it->second;
}

std::int16_t KeyState(std::uint32_t vk) {
  auto it = fake::input_hooks::gQueued.find(vk);
  return it == fake::input_hooks::gQueued.end() ? 0 : it->second;
}

}  // namespace platform
