// Snapshots as keyed sets: what is listed, what is offered to the action, duplicates, failures.
#include "process/ProcessList.h"

#include "RecordingAction.h"
#include "fakes/FakePlatformTest.h"
#include "fakes/FakeProcessTable.h"
#include "process/TextCopy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fake::processes::Process;

std::vector<std::string> Listed(const SetSProcess& list) {
  std::vector<std::string> out;
  for (const SProcess<SService>* p : list)
    out.push_back(std::to_string(p->Id) + " " + p->Name + (p->Service ? "*" : ""));
  return out;
}

class ProcessListTest : public fake::PlatformTest {};

TEST_F(ProcessListTest, ListsEveryEntryButTheFirstInAscendingIdKeepingNameCase) {
  fake::processes::Set({{0, "[System Process]", ""},
                        {40, "WINWORD.EXE", "1000000025"},
                        {4, "System", ""},
                        {12, "explorer.exe", "1000000025"}});
  SetSProcess* list = GetProcessList(nullptr);
  EXPECT_EQ(Listed(*list),
            (std::vector<std::string>{"4 System", "12 explorer.exe", "40 WINWORD.EXE"}));
  ReleaseProcessList(list);
}

TEST_F(ProcessListTest, TheFirstEntryIsSkippedWhateverProcessItIs) {
  fake::processes::Set({{7, "winword.exe", "u"}, {8, "winword.exe", "u"}});
  RecordingAction action;
  SetSProcess* list = GetProcessList(&action);
  EXPECT_EQ(Listed(*list), (std::vector<std::string>{"8 winword.exe"}));
  EXPECT_EQ(action.events, (std::vector<std::string>{"created 8 winword.exe"}));
  ReleaseProcessList(list);
}

TEST_F(ProcessListTest, ARepeatedIdKeepsTheFirstRecordAndReleasesTheRefusedOne) {
  fake::processes::Set(
      {{0, "idle", ""}, {9, "first.exe", ""}, {5, "five.exe", ""}, {9, "second.exe", ""}});
  RecordingAction action;
  action.giveServices = true;  // the refused record's service must be released with it (leak check)
  SetSProcess* list = GetProcessList(&action);
  EXPECT_EQ(Listed(*list), (std::vector<std::string>{"5 five.exe*", "9 first.exe*"}));
  // Every listed entry is offered exactly once, in snapshot order, duplicates included.
  EXPECT_EQ(action.events, (std::vector<std::string>{"created 9 first.exe", "created 5 five.exe",
                                                     "created 9 second.exe"}));
  ReleaseProcessList(list);
}

TEST_F(ProcessListTest, AFailedSnapshotIsAnEmptySet) {
  fake::processes::Set({{0, "idle", ""}, {3, "a.exe", ""}});
  fake::processes::FailSnapshots(true);
  RecordingAction action;
  SetSProcess* list = GetProcessList(&action);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(action.events.empty());
  ReleaseProcessList(list);
}

TEST_F(ProcessListTest, RecordsAndServicesAreMadeAndReleasedWithTheirStrings) {
  SProcess<SService>* proc = CreateOneProcess();
  EXPECT_EQ(proc->Id, -1);
  EXPECT_EQ(proc->Name, nullptr);
  EXPECT_EQ(proc->Service, nullptr);
  proc->Name = NewTextCopy("winword.exe");
  proc->Service = new SService;
  proc->Service->Name = NewTextCopy("Microsoft Word");
  ReleaseProcess(proc);  // the leak check proves name, service and its strings went

  SService fresh;
  EXPECT_EQ(fresh.Id, 0);
  EXPECT_EQ(fresh.SoldeInitial, 0.0f);
  EXPECT_EQ(fresh.Solde, 0.0f);
  EXPECT_EQ(fresh.Name, nullptr);
  EXPECT_EQ(fresh.DateTimeDebut, nullptr);

  SService* service = new SService;
  service->Name = NewTextCopy("FreeCell");
  service->DateTimeDebut = NewTextCopy("2024-01-01");
  ReleaseService(service);

  ReleaseService(nullptr);
  ReleaseProcess(nullptr);
  ReleaseProcessList(nullptr);
}

}  // namespace
