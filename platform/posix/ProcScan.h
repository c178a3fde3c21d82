// Reading the processes of this machine from /proc: the live process ids, and each one's name as
// a snapshot lists it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace posix {

// A directory descriptor of /proc for the reads below; -1 when it cannot be opened.
int OpenProcDirectory();

// The ids of every process (thread group) under the /proc descriptor, in ascending order; false
// when the directory cannot be read.
bool ListProcessIds(int procDir, std::vector<std::uint32_t>* ids);

// The name of process `pid`, NUL-terminated in name[capacity] (cut when longer), and its length.
// False when the process is gone, cannot be read, or has ended and waits to be reaped.
bool ReadProcessName(int procDir, std::uint32_t pid, char* name, std::size_t capacity, std::size_t* length);

}  // namespace posix
}  // namespace platform
