// Process snapshots that are stepped through entry by entry: process id and executable file name.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct ProcessSnapshotRec;  // opaque
using ProcessSnapshot = ProcessSnapshotRec*;

constexpr std::size_t kExeNameCapacity = 260;

struct ProcessEntry {
  std::uint32_t processId;
  char exeFile[kExeNameCapacity];  // executable file name without folder, NUL-terminated
};

// Takes the snapshot at once; null when it cannot be taken.
ProcessSnapshot OpenProcessSnapshot();
// Fill *entry with the first / next process of the snapshot; false when there is none (or the
// snapshot is null).
bool FirstProcess(ProcessSnapshot snapshot, ProcessEntry* entry);
bool NextProcess(ProcessSnapshot snapshot, ProcessEntry* entry);
// Null is harmless.
void CloseProcessSnapshot(ProcessSnapshot snapshot);

}  // namespace platform
