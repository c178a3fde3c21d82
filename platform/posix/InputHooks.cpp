// Linux has no system-wide input hook that an agent could install: installation fails as the
// Windows call fails, and the key state reads as released.
#include "platform/InputHooks.h"

namespace platform {

HookHandle InstallKeyboardHook(HookProc) { return nullptr; }
HookHandle InstallMouseHook(HookProc) { return nullptr; }
void RemoveHook(HookHandle) {}
HookResult CallNextHook(HookHandle, int, std::uintptr_t, std::intptr_t) { return 0; }
std::int16_t AsyncKeyState(std::uint32_t) { return 0; }
std::int16_t KeyState(std::uint32_t) { return 0; }

}  // namespace platform
