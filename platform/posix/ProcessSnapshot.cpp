// Process snapshots from /proc, in ascending process id, each with its executable file name.
#include "platform/ProcessSnapshot.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/posix/ProcScan.h"

namespace platform {

// The names sit end to end in one buffer, so a snapshot costs a few allocations, not one per process.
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
  if (snapshot == nullptr || entry == nullptr || snapshot->next >= snapshot->items.size()) return false;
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
  const int procDir = posix::OpenProcDirectory();
  if (procDir < 0) return nullptr;
  std::vector<std::uint32_t> pids;
  pids.reserve(1024);
  if (!posix::ListProcessIds(procDir, &pids)) {
    close(procDir);
    return nullptr;
  }
  auto* snapshot = new ProcessSnapshotRec;
  snapshot->items.reserve(pids.size());
  snapshot->names.reserve(pids.size() * 16);
  char name[kExeNameCapacity];
  for (std::uint32_t pid : pids) {
    std::size_t length;
    // A process that is gone by now, or has ended, is not listed.
    if (posix::ReadProcessName(procDir, pid, name, sizeof name, &length)) snapshot->Add(pid, name, length);
  }
  close(procDir);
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
