// Process snapshots from /proc, in ascending process id, each with its executable file name.
#include "platform/ProcessSnapshot.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/posix/ProcScan.h"
#include "platform/posix/ProcessEvents.h"

namespace platform {

// The names sit end to end in one buffer, so a snapshot costs a few allocations, not one per
// process.
struct ProcessSnapshotRec {
  struct Item {
    std::uint32_t id;
    std::uint32_t nameOffset;
  };
  std::vector<Item> items;
  std::vector<char> names;
  std::size_t next = 0;

  void Add(std::uint32_t id, const char* name, std::size_t length) {
    items.push_back({id, static_cast<std::uint32_t>(names.size())});
    names.insert(names.end(), name, name + length);
    names.push_back('\0');
  }
};

namespace {

bool Fill(ProcessSnapshot snapshot, ProcessEntry* entry) {
  if (snapshot == nullptr || entry == nullptr || snapshot->next >= snapshot->items.size())
    return false;
  const auto& item = snapshot->items[snapshot->next++];
  entry->processId = item.id;
  const char* name = snapshot->names.data() + item.nameOffset;
  const std::size_t length = std::strlen(name);
  std::memcpy(entry->exeFile, name, length);
  std::memset(entry->exeFile + length, 0, sizeof entry->exeFile - length);
  return true;
}

}  // namespace

ProcessSnapshot OpenProcessSnapshot() {
  auto* snapshot = new ProcessSnapshotRec;
  const auto add = [](void* context, std::uint32_t pid, const char* name, std::size_t length) {
    static_cast<ProcessSnapshotRec*>(context)->Add(pid, name, length);
  };
  // A root service keeps the table up to date from the kernel's process events; otherwise /proc is
  // read in full every time.
  if (posix::ProcessEvents::Shared().Copy(add, snapshot)) return snapshot;
  const int procDir = posix::OpenProcDirectory();
  const bool scanned =
      procDir >= 0 &&
      posix::ScanProcesses(
          procDir,
          [](void* context, std::uint32_t pid, const char* name, std::size_t length, bool) {
            static_cast<ProcessSnapshotRec*>(context)->Add(pid, name, length);
          },
          snapshot);
  if (procDir >= 0) close(procDir);
  if (!scanned) {
    delete snapshot;
    return nullptr;
  }
  return snapshot;
}

bool FirstProcess(ProcessSnapshot snapshot, ProcessEntry* entry) {
  if (snapshot == nullptr) return false;
  snapshot->next = 0;
  return Fill(snapshot, entry);
}

bool NextProcess(ProcessSnapshot snapshot, ProcessEntry* entry) { return Fill(snapshot, entry); }

void CloseProcessSnapshot(ProcessSnapshot snapshot) { delete snapshot; }

}  // namespace platform
