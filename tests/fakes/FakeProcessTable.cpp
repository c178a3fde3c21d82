// Fake snapshots and owner lookups over the scripted process table.
#include "fakes/FakeProcessTable.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "fakes/FakeClock.h"
#include "fakes/FakeReset.h"
#include "platform/ProcessOwner.h"
#include "platform/ProcessSnapshot.h"

namespace platform {
// A copy of the table taken when the snapshot opens, plus a cursor. Later changes to the table do
// not affect an open snapshot.
struct ProcessSnapshotRec {
  std::vector<fake::processes::Process> entries;
  std::size_t next = 0;
};
}  // namespace platform

namespace fake::processes {
namespace {
// Guards the table, the failure flag, the cost and the snapshot records.
std::mutex gMutex;
std::vector<Process> gTable;
bool gFail = false;
// Virtual milliseconds added to the clock by each successful snapshot.
std::uint32_t gCost = 0;
std::vector<SnapshotTaken> gSnapshots;
}  // namespace

void Set(std::vector<Process> table) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTable = std::move(table);
}

void Add(const Process& process) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTable.push_back(process);
}

bool Remove(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it =
      std::find_if(gTable.begin(), gTable.end(), [&](const Process& p) { return p.id == id; });
  if (it == gTable.end()) return false;
  gTable.erase(it);
  return true;
}

bool Find(std::uint32_t id, Process* out) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const Process& p : gTable) {
    if (p.id == id) {
      if (out) *out = p;
      return true;
    }
  }
  return false;
}

std::vector<Process> Table() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gTable;
}

void FailSnapshots(bool fail) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFail = fail;
}

void SetSnapshotCost(std::uint32_t ms) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCost = ms;
}

std::vector<SnapshotTaken> Snapshots() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gSnapshots;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gTable.clear();
  gFail = false;
  gCost = 0;
  gSnapshots.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::processes

namespace platform {
using namespace fake::processes;

// Copies the table under the lock, then advances the clock outside it. That matters because
// actions that fall due may call Add or Remove, which take this non-recursive mutex. Example: at
// time 100 with cost 30, the record is {100, 130}. A failed snapshot takes no time and is not
// recorded.
ProcessSnapshot OpenProcessSnapshot() {
  auto* snapshot = new ProcessSnapshotRec;
  std::uint32_t cost;
  const std::uint64_t began = fake::clock::Now();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFail) {
      delete snapshot;
      return nullptr;
    }
    snapshot->entries = gTable;
    cost = gCost;
  }
  if (cost) fake::clock::Advance(cost);
  std::lock_guard<std::mutex> lock(gMutex);
  gSnapshots.push_back({began, fake::clock::Now()});
  return snapshot;
}

// Yields the entry under the cursor and moves the cursor on. It fails for a null snapshot or
// entry, or once past the end.
static bool Fill(ProcessSnapshot snapshot, ProcessEntry* entry) {
  if (snapshot == nullptr || entry == nullptr || snapshot->next >= snapshot->entries.size())
    return false;
  const Process& p = snapshot->entries[snapshot->next++];
  entry->processId = p.id;
  // Zeroing first and copying at most size-1 chars keeps exeFile terminated; longer names are cut
  // short.
  std::memset(entry->exeFile, 0, sizeof entry->exeFile);
  std::strncpy(entry->exeFile, p.name.c_str(), sizeof entry->exeFile - 1);
  return true;
}

bool FirstProcess(ProcessSnapshot snapshot, ProcessEntry* entry) {
  if (snapshot == nullptr) return false;
  // Rewinds the cursor, so a snapshot can be walked again from its first entry.
  snapshot->next = 0;
  return Fill(snapshot, entry);
}

bool NextProcess(ProcessSnapshot snapshot, ProcessEntry* entry) { return Fill(snapshot, entry); }

void CloseProcessSnapshot(ProcessSnapshot snapshot) { delete snapshot; }

// Fails for an unknown id, an empty owner, a null buffer, or a buffer too small. Example: owner
// "svc" needs capacity 4 for its terminator.
bool GetProcessOwnerName(std::uint32_t processId, char* name, std::size_t capacity) {
  Process p;
  if (!Find(processId, &p) || p.owner.empty() || name == nullptr || p.owner.size() + 1 > capacity)
    return false;
  std::memcpy(name, p.owner.c_str(), p.owner.size() + 1);
  return true;
}

}  // namespace platform
