// Pauses of the calling thread and the millisecond tick count; the fake platform makes both
// virtual.
#pragma once
#include <cstdint>

namespace platform {

void SleepMilliseconds(std::uint32_t ms);
std::uint32_t TickCountMilliseconds();

}  // namespace platform
