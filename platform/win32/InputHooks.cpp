// System-wide keyboard and mouse hooks on Windows. The agent's hook procedures have the
// boundary's signature; each installed hook is served by a procedure of the Windows calling
// convention bound to one slot that holds the agent's procedure.
#include "platform/InputHooks.h"

#include <atomic>
#include <cstddef>

#include "platform/win32/WindowsApi.h"

namespace platform {

// The keyboard hook's lParam is handed to the agent as it is: the layouts must agree.
static_assert(sizeof(KeyboardEvent) == sizeof(KBDLLHOOKSTRUCT), "keyboard event layout");
static_assert(offsetof(KeyboardEvent, vkCode) == offsetof(KBDLLHOOKSTRUCT, vkCode),
              "keyboard event layout");
static_assert(offsetof(KeyboardEvent, flags) == offsetof(KBDLLHOOKSTRUCT, flags),
              "keyboard event layout");
static_assert(offsetof(KeyboardEvent, dwExtraInfo) == offsetof(KBDLLHOOKSTRUCT, dwExtraInfo),
              "keyboard event layout");
static_assert(kMsgKeyDown == WM_KEYDOWN && kMsgSysKeyUp == WM_SYSKEYUP &&
                  kMsgLButtonDblClk == WM_LBUTTONDBLCLK && kMsgRButtonDown == WM_RBUTTONDOWN &&
                  kKeyFlagAltDown == LLKHF_ALTDOWN && kVkF4 == VK_F4 && kVkLWin == VK_LWIN &&
                  kVkControl == VK_CONTROL && kHookAction == HC_ACTION,
              "the boundary keeps the Windows values");

namespace {

constexpr int kSlots = 4;
struct Slot {
  std::atomic<HookProc> proc{nullptr};
  std::atomic<HHOOK> hook{nullptr};
};
Slot gSlots[kSlots];

template <int N>
LRESULT CALLBACK SlotProcedure(int nCode, WPARAM wParam, LPARAM lParam) {
  if (HookProc proc = gSlots[N].proc.load()) return proc(nCode, wParam, lParam);
  return CallNextHookEx(gSlots[N].hook.load(), nCode, wParam, lParam);
}
const HOOKPROC kSlotProcedures[kSlots] = {SlotProcedure<0>, SlotProcedure<1>, SlotProcedure<2>,
                                          SlotProcedure<3>};

HookHandle Install(int type, HookProc proc) {
  if (proc == nullptr) return nullptr;
  for (int i = 0; i < kSlots; ++i) {
    HookProc none = nullptr;
    if (!gSlots[i].proc.compare_exchange_strong(none, proc)) continue;
    const HHOOK hook = SetWindowsHookExA(type, kSlotProcedures[i], GetModuleHandleA(nullptr), 0);
    if (hook == nullptr) {
      gSlots[i].proc = nullptr;
      return nullptr;
    }
    gSlots[i].hook = hook;
    return hook;
  }
  return nullptr;  // every slot holds an installed hook
}

}  // namespace

HookHandle InstallKeyboardHook(HookProc proc) { return Install(WH_KEYBOARD_LL, proc); }
HookHandle InstallMouseHook(HookProc proc) { return Install(WH_MOUSE, proc); }

void RemoveHook(HookHandle hook) {
  if (hook == nullptr) return;
  for (Slot& slot : gSlots) {
    if (slot.hook.load() != static_cast<HHOOK>(hook)) continue;
    UnhookWindowsHookEx(static_cast<HHOOK>(hook));
    slot.hook = nullptr;
    slot.proc = nullptr;
    return;
  }
}

HookResult CallNextHook(HookHandle hook, int nCode, std::uintptr_t wParam, std::intptr_t lParam) {
  return CallNextHookEx(static_cast<HHOOK>(hook), nCode, wParam, lParam);
}

std::int16_t AsyncKeyState(std::uint32_t vk) { return GetAsyncKeyState(static_cast<int>(vk)); }
std::int16_t KeyState(std::uint32_t vk) { return GetKeyState(static_cast<int>(vk)); }

}  // namespace platform
