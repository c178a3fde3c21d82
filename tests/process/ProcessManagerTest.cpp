// The process manager: events of one refresh for pairs of snapshots, the scan, and the lock.
#include "process/CProcessManager.h"

#include "RecordingAction.h"
#include "fakes/FakePlatformTest.h"
#include "fakes/FakeProcessTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using fake::processes::Process;
typedef std::vector<std::string> Events;

struct RefreshCase {
  const char* name;
  std::vector<Process> before;
  std::vector<Process> after;
  bool afterFails;
  Events expected;
};

const RefreshCase kRefreshCases[] = {
    {"IdenticalSnapshots",
     {{0, "idle", ""}, {4, "a.exe", ""}, {8, "b.exe", ""}},
     {{0, "idle", ""}, {4, "a.exe", ""}, {8, "b.exe", ""}},
     false,
     {"olded 4 a.exe*", "olded 8 b.exe*", "continued 4 a.exe from 4 a.exe*",
      "continued 8 b.exe from 8 b.exe*"}},
    {"ReusedIdIsAContinuationWhateverTheName",
     {{0, "idle", ""}, {4, "a.exe", ""}, {8, "b.exe", ""}},
     {{0, "idle", ""}, {8, "winword.exe", ""}, {4, "a.exe", ""}},
     false,
     {"olded 4 a.exe*", "olded 8 b.exe*", "continued 4 a.exe from 4 a.exe*",
      "continued 8 winword.exe from 8 b.exe*"}},
    {"StartedAndStoppedComeInAscendingIdAfterTheContinued",
     {{0, "idle", ""}, {9, "z.exe", ""}, {2, "x.exe", ""}, {5, "y.exe", ""}, {6, "u.exe", ""}},
     {{0, "idle", ""},
      {11, "v.exe", ""},
      {2, "x.exe", ""},
      {7, "w.exe", ""},
      {9, "z.exe", ""},
      {1, "t.exe", ""}},
     false,
     {"olded 2 x.exe*", "olded 5 y.exe*", "olded 6 u.exe*", "olded 9 z.exe*",
      "continued 2 x.exe from 2 x.exe*", "continued 9 z.exe from 9 z.exe*", "started 1 t.exe",
      "started 7 w.exe", "started 11 v.exe", "stopped 5 y.exe*", "stopped 6 u.exe*"}},
    {"FailedSnapshotStopsEverything",
     {{0, "idle", ""}, {4, "a.exe", ""}, {8, "b.exe", ""}},
     {{0, "idle", ""}, {4, "a.exe", ""}, {8, "b.exe", ""}},
     true,
     {"olded 4 a.exe*", "olded 8 b.exe*", "stopped 4 a.exe*", "stopped 8 b.exe*"}},
    {"EmptyBeforeStartsEverything",
     {{0, "idle", ""}},
     {{0, "idle", ""}, {3, "c.exe", ""}},
     false,
     {"started 3 c.exe"}},
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class RefreshEvents : public fake::PlatformTest,
                      public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshEvents, OneRefreshReportsTheDifferenceInOrderAndStopsOutsideTheLock) {
  const RefreshCase& c = GetParam();
  fake::processes::Set(c.before);
  RecordingAction action;
  action.giveServices = true;  // construction records carry services, refresh records do not
  CProcessManager manager(&action);
  action.managerLock = &manager.mLock;
  action.events.clear();
  action.lockHeld.clear();

  fake::processes::Set(c.after);
  fake::processes::FailSnapshots(c.afterFails);
  EXPECT_EQ(manager.RefreshProcess(), 1);
  EXPECT_EQ(action.events, c.expected);
  ASSERT_EQ(action.lockHeld.size(), action.events.size());
  for (std::size_t i = 0; i < action.events.size(); ++i) {
    const bool stopped = action.events[i].rfind("stopped", 0) == 0;
    EXPECT_EQ(action.lockHeld[i], !stopped) << action.events[i];
  }
  EXPECT_FALSE(HeldElsewhere(manager.mLock));
}

INSTANTIATE_TEST_SUITE_P(Snapshots, RefreshEvents, ::testing::ValuesIn(kRefreshCases),
                         [](const ::testing::TestParamInfo<RefreshCase>& param) {
                           return param.param.name;
                         });

class ProcessManagerTest : public fake::PlatformTest {};

TEST_F(ProcessManagerTest,
       ConstructionOffersEveryRunningProcessAndTheFirstRefreshComparesAgainstIt) {
  fake::processes::Set({{0, "idle", ""}, {6, "b.exe", ""}, {3, "a.exe", ""}});
  RecordingAction action;
  CProcessManager manager(&action);
  EXPECT_EQ(action.events, (Events{"created 6 b.exe", "created 3 a.exe"}));
  EXPECT_EQ(manager.mPreviousProcesses, nullptr);
  action.events.clear();

  fake::processes::Remove(6);
  EXPECT_EQ(manager.RefreshProcess(), 1);
  EXPECT_EQ(action.events, (Events{"olded 3 a.exe", "olded 6 b.exe",
                                   "continued 3 a.exe from 3 a.exe", "stopped 6 b.exe"}));
}

TEST_F(ProcessManagerTest, AfterAFailedSnapshotEveryProcessStartsAgain) {
  fake::processes::Set({{0, "idle", ""}, {3, "a.exe", ""}});
  RecordingAction action;
  CProcessManager manager(&action);
  fake::processes::FailSnapshots(true);
  manager.RefreshProcess();
  fake::processes::FailSnapshots(false);
  action.events.clear();
  manager.RefreshProcess();
  EXPECT_EQ(action.events, (Events{"started 3 a.exe"}));
}

// Keeps a stopped record's name for after the event, to prove the record lived through it.
class StopWatcher : public RecordingAction {
public:
  std::string seen;
  int TreatedStopped(SProcess<SService>* p) override {
    seen = p->Name;
    stoppedRecord = p;
    return 0;
  }
  SProcess<SService>* stoppedRecord = nullptr;
};

TEST_F(ProcessManagerTest, AStoppedRecordStaysInThePreviousSnapshotUntilTheNextRefresh) {
  fake::processes::Set({{0, "idle", ""}, {3, "a.exe", ""}});
  StopWatcher action;
  CProcessManager manager(&action);
  fake::processes::Remove(3);
  manager.RefreshProcess();
  EXPECT_EQ(action.seen, "a.exe");
  ASSERT_EQ(manager.mPreviousProcesses->size(), 1u);
  EXPECT_EQ(*manager.mPreviousProcesses->begin(), action.stoppedRecord);
  EXPECT_STREQ(action.stoppedRecord->Name, "a.exe");
  manager.RefreshProcess();
  EXPECT_TRUE(manager.mPreviousProcesses->empty());
}

TEST_F(ProcessManagerTest, ScanOffersEveryCurrentProcessInAscendingIdUnderTheLock) {
  fake::processes::Set({{0, "idle", ""}, {9, "z.exe", ""}, {2, "x.exe", ""}});
  RecordingAction action;
  CProcessManager manager(&action);
  action.managerLock = &manager.mLock;
  action.events.clear();
  action.lockHeld.clear();
  EXPECT_EQ(manager.ScanProcess(), 1);
  EXPECT_EQ(action.events, (Events{"scanned 2 x.exe", "scanned 9 z.exe"}));
  EXPECT_EQ(action.lockHeld, (std::vector<bool>{true, true}));
  EXPECT_FALSE(HeldElsewhere(manager.mLock));
}

TEST_F(ProcessManagerTest, WithoutActionSnapshotsAreStillExchangedButNothingIsReported) {
  fake::processes::Set({{0, "idle", ""}, {3, "a.exe", ""}});
  CProcessManager manager;
  EXPECT_EQ(manager.mProccessAction, nullptr);
  fake::processes::Set({{0, "idle", ""}, {4, "b.exe", ""}});
  EXPECT_EQ(manager.RefreshProcess(), 0);
  EXPECT_FALSE(HeldElsewhere(manager.mLock));
  ASSERT_NE(manager.mPreviousProcesses, nullptr);
  EXPECT_EQ((*manager.mPreviousProcesses->begin())->Id, 3);
  EXPECT_EQ((*manager.mCurrentProcesses->begin())->Id, 4);
  EXPECT_EQ(manager.ScanProcess(), 0);
  EXPECT_FALSE(HeldElsewhere(manager.mLock));
}

TEST_F(ProcessManagerTest, WithoutACurrentSnapshotNothingHappens) {
  fake::processes::Set({{0, "idle", ""}, {3, "a.exe", ""}});
  RecordingAction action;
  CProcessManager manager(&action);
  ReleaseProcessList(manager.mCurrentProcesses);
  manager.mCurrentProcesses = nullptr;
  const std::size_t snapshotsBefore = fake::processes::Snapshots().size();
  action.events.clear();
  EXPECT_EQ(manager.RefreshProcess(), 0);
  EXPECT_EQ(manager.ScanProcess(), 0);
  EXPECT_EQ(manager.mPreviousProcesses, nullptr);
  EXPECT_EQ(fake::processes::Snapshots().size(), snapshotsBefore);
  EXPECT_TRUE(action.events.empty());
  EXPECT_FALSE(HeldElsewhere(manager.mLock));
}

TEST(LockTest, IsReentrantForItsOwnerAndFreeOnlyAfterAsManyUnlocks) {
  Lock lock;
  EXPECT_TRUE(lock.lock());
  EXPECT_TRUE(lock.lock());
  EXPECT_TRUE(HeldElsewhere(lock));
  lock.unlock();
  EXPECT_TRUE(HeldElsewhere(lock));
  lock.unlock();
  EXPECT_FALSE(HeldElsewhere(lock));
}

}  // namespace
