// Pauses and the tick count from the Windows kernel.
#include "platform/Clock.h"

#include "platform/win32/WindowsApi.h"

namespace platform {

void SleepMilliseconds(std::uint32_t ms) { Sleep(ms); }

std::uint32_t TickCountMilliseconds() { return GetTickCount(); }

}  // namespace platform
