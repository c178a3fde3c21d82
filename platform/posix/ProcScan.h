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
// *firstThreadEnded (when asked) tells a process that runs on in other threads after its first one
// ended: the end of any of its threads may be its end.
bool ReadProcessName(int procDir, std::uint32_t pid, char* name, std::size_t capacity,
                     std::size_t* length, bool* firstThreadEnded = nullptr);

// Calls visit for every live process under the /proc descriptor, in ascending id, with what
// ReadProcessName gives; false when the directory cannot be read.
using ScanVisit = void (*)(void* context, std::uint32_t pid, const char* name, std::size_t length,
                           bool firstThreadEnded);
bool ScanProcesses(int procDir, ScanVisit visit, void* context);

}  // namespace posix
}  // namespace platform
