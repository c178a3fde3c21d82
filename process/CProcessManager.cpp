// The difference of two process snapshots turned into events, and the periodic scan.
#include "process/CProcessManager.h"

#include <algorithm>

namespace {

// Holds the manager's lock until the end of the scope or an explicit release, so that an action
// that throws does not leave the lock taken.
class ScopedLock {
public:
  explicit ScopedLock(Lock& l) : mLock(l), mHeld(true) { mLock.lock(); }
  ~ScopedLock() { release(); }
  void release() {
    if (mHeld) {
      mHeld = false;
      mLock.unlock();
    }
  }

  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

private:
  Lock& mLock;
  bool mHeld;
};

typedef CProcessManager::ProcessRefs ProcessRefs;

// One merge over both snapshots in ascending id: every previous record, the new records whose id
// is not in the previous snapshot, the previous records whose id is not in the new one, and the
// previous records whose id is in both, each beside the new record of the same id. The result is
// that of set_difference and set_intersection plus, for each continuing process, what a find by
// id in the new snapshot answers; each tree is walked once. On a large process table the walks and
// a find's descent through a cold tree, not the comparisons, are what costs.
void Difference(const SetSProcess& previous, const SetSProcess& current, ProcessRefs& olded,
                ProcessRefs& started, ProcessRefs& stopped, ProcessRefs& continued,
                ProcessRefs& successors) {
  olded.clear();
  started.clear();
  stopped.clear();
  continued.clear();
  successors.clear();
  olded.reserve(previous.size());
  continued.reserve(std::min(previous.size(), current.size()));
  successors.reserve(continued.capacity());
  SProcessCompare before;
  SetSProcess::const_iterator old = previous.begin(), fresh = current.begin();
  while (old != previous.end() && fresh != current.end()) {
    if (before(*old, *fresh)) {
      olded.push_back(*old);
      stopped.push_back(*old++);
    } else if (before(*fresh, *old)) {
      started.push_back(*fresh++);
    } else {
      olded.push_back(*old);
      continued.push_back(*old++);
      successors.push_back(*fresh++);
    }
  }
  for (; old != previous.end(); ++old) {
    olded.push_back(*old);
    stopped.push_back(*old);
  }
  started.insert(started.end(), fresh, current.end());
}

}  // namespace

CProcessManager::CProcessManager() : CProcessManager(nullptr) {}

CProcessManager::CProcessManager(CProccessAction* pActions)
    : mCurrentProcesses(nullptr), mPreviousProcesses(nullptr), mProccessAction(pActions) {
  mCurrentProcesses = GetProcessList(pActions);
}

CProcessManager::~CProcessManager() {
  ReleaseProcessList(mPreviousProcesses);
  mPreviousProcesses = nullptr;
  ReleaseProcessList(mCurrentProcesses);
  mCurrentProcesses = nullptr;
}

int CProcessManager::RefreshProcess() {
  if (!mCurrentProcesses) return 0;

  ScopedLock guard(mLock);

  // Stopped records were reported last time and stayed alive for their events; now they go,
  // together with whatever the action left attached to them.
  ReleaseProcessList(mPreviousProcesses);
  mPreviousProcesses = nullptr;
  // Should the snapshot fail with an exception, the manager keeps its current one.
  SetSProcess* fresh = GetProcessList(nullptr);
  mPreviousProcesses = mCurrentProcesses;
  mCurrentProcesses = fresh;

  ProcessRefs& olded = mEvents.olded;
  ProcessRefs& started = mEvents.started;
  ProcessRefs& continued = mEvents.continued;
  ProcessRefs& successors = mEvents.successors;
  Difference(*mPreviousProcesses, *mCurrentProcesses, olded, started, mEvents.stopped, continued,
             successors);

  if (!mProccessAction) return 0;

  for (SProcess<SService>* old : olded) mProccessAction->TreatedOlded(old);
  // The new record of each continuing process was paired with it by id during the merge.
  for (std::size_t i = 0; i < continued.size(); ++i)
    mProccessAction->TreatedContinued(successors[i], continued[i]);
  for (SProcess<SService>* proc : started) mProccessAction->TreatedStarted(proc);

  // Ours alone once the lock is released.
  ProcessRefs stopped;
  stopped.swap(mEvents.stopped);
  guard.release();

  // Outside the lock: these records belong to the previous snapshot, which no scan walks.
  for (SProcess<SService>* old : stopped) mProccessAction->TreatedStopped(old);
  return 1;
}

int CProcessManager::ScanProcess() {
  if (!mCurrentProcesses || !mProccessAction) return 0;

  ScopedLock guard(mLock);
  for (SProcess<SService>* proc : *mCurrentProcesses) mProccessAction->ScannedProcess(proc);
  return 1;
}
