// Taking a process snapshot as a keyed set, and making and releasing process and service records.
#include "process/ProcessList.h"

#include "platform/ProcessSnapshot.h"
#include "process/CProccessAction.h"
#include "process/TextCopy.h"

#include <cstring>
#include <memory>

namespace {

// Closes the snapshot and, unless the set was handed over, releases what was built so far.
struct SnapshotScope {
  platform::ProcessSnapshot snapshot;
  SetSProcess* list;
  ~SnapshotScope() {
    platform::CloseProcessSnapshot(snapshot);
    ReleaseProcessList(list);
  }
};

}  // namespace

SetSProcess* GetProcessList(CProccessAction* pProccessAction) {
  SnapshotScope scope{platform::OpenProcessSnapshot(), new SetSProcess};

  platform::ProcessEntry entry;
  std::memset(&entry, 0, sizeof entry);
  // The first entry of a snapshot is the system's own idle process on Windows: never listed.
  platform::FirstProcess(scope.snapshot, &entry);

  while (platform::NextProcess(scope.snapshot, &entry)) {
    const int id = static_cast<int>(entry.processId);
    entry.exeFile[platform::kExeNameCapacity - 1] = '\0';
    std::unique_ptr<SProcess<SService>> record(
        new SProcess<SService>(id, NewTextCopy(entry.exeFile), nullptr));
    if (pProccessAction) record->Service = pProccessAction->CreatedService(id, record->Name);
    // Snapshots come in ascending id, so the end is the place to look first. A repeated id
    // keeps the first record; the refused one goes with its name and service.
    const std::size_t before = scope.list->size();
    scope.list->insert(scope.list->end(), record.get());
    if (scope.list->size() != before) record.release();
  }

  SetSProcess* list = scope.list;
  scope.list = nullptr;
  return list;
}

SProcess<SService>* CreateOneProcess() { return new SProcess<SService>(-1, nullptr, nullptr); }

void ReleaseService(SService* serv) { delete serv; }

void ReleaseProcess(SProcess<SService>* proc) { delete proc; }

void ReleaseProcessList(SetSProcess* list) {
  if (!list) return;
  for (SProcess<SService>* proc : *list) delete proc;
  delete list;
}
