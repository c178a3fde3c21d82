// The difference of two process snapshots turned into events, and the periodic scan.
#include "process/CProcessManager.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Holds the manager's lock until the end of the scope or an explicit release, so that an action
// that throws does not leave the lock taken.
class ScopedLock
{
public:
    explicit ScopedLock(Lock& l) : mLock(l), mHeld(true) { mLock.lock(); }
    ~ScopedLock() { release(); }
    void release()
    {
        if (mHeld)
        {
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

typedef std::vector<SProcess<SService>*> ProcessRefs;

} // namespace

CProcessManager::CProcessManager() : CProcessManager(nullptr)
{
}

CProcessManager::CProcessManager(CProccessAction* pActions)
    : mCurrentProcesses(nullptr), mPreviousProcesses(nullptr), mProccessAction(pActions)
{
    mCurrentProcesses = GetProcessList(pActions);
}

CProcessManager::~CProcessManager()
{
    ReleaseProcessList(mPreviousProcesses);
    mPreviousProcesses = nullptr;
    ReleaseProcessList(mCurrentProcesses);
    mCurrentProcesses = nullptr;
}

int CProcessManager::RefreshProcess()
{
    if (!mCurrentProcesses)
        return 0;

    ScopedLock guard(mLock);

    // Stopped records were reported last time and stayed alive for their events; now they go,
    // together with whatever the action left attached to them.
    ReleaseProcessList(mPreviousProcesses);
    mPreviousProcesses = mCurrentProcesses;
    mCurrentProcesses = GetProcessList(nullptr);

    const SetSProcess& previous = *mPreviousProcesses;
    const SetSProcess& current = *mCurrentProcesses;
    ProcessRefs started, stopped, continued;
    std::set_difference(current.begin(), current.end(), previous.begin(), previous.end(),
                        std::back_inserter(started), SProcessCompare());
    std::set_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                        std::back_inserter(stopped), SProcessCompare());
    // Taken from the first range: the records of the previous snapshot.
    std::set_intersection(previous.begin(), previous.end(), current.begin(), current.end(),
                          std::back_inserter(continued), SProcessCompare());

    if (!mProccessAction)
        return 0;

    for (SProcess<SService>* old : previous)
        mProccessAction->TreatedOlded(old);
    for (SProcess<SService>* old : continued)
    {
        // The intersection was taken by id, so the new record with that id always exists.
        SetSProcess::const_iterator found = current.find(old);
        mProccessAction->TreatedContinued(*found, old);
    }
    for (SProcess<SService>* fresh : started)
        mProccessAction->TreatedStarted(fresh);

    guard.release();

    // Outside the lock: these records belong to the previous snapshot, which no scan walks.
    for (SProcess<SService>* old : stopped)
        mProccessAction->TreatedStopped(old);
    return 1;
}

int CProcessManager::ScanProcess()
{
    if (!mCurrentProcesses || !mProccessAction)
        return 0;

    ScopedLock guard(mLock);
    for (SProcess<SService>* proc : *mCurrentProcesses)
        mProccessAction->ScannedProcess(proc);
    return 1;
}
