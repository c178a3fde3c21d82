// The account name (without domain) of the user who owns a process.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Writes the NUL-terminated name into `name`. False when the process cannot be opened, its owner
// has no account name, or the name does not fit in `capacity` bytes (terminator included).
bool GetProcessOwnerName(std::uint32_t processId, char* name, std::size_t capacity);

}  // namespace platform
