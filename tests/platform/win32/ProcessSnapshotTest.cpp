// Toolhelp snapshots through the boundary: a process the test started is listed under its file
// name, the test's own process too, and an absent snapshot answers nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestApplicationProcess.h"
#include "platform/ProcessSnapshot.h"

using namespace platform;

namespace {
std::vector<ProcessEntry> TakeSnapshot() {
  std::vector<ProcessEntry> entries;
  ProcessSnapshot snapshot = OpenProcessSnapshot();
  EXPECT_NE(snapshot, nullptr);
  ProcessEntry entry;
  for (bool more = FirstProcess(snapshot, &entry); more; more = NextProcess(snapshot, &entry))
    entries.push_back(entry);
  CloseProcessSnapshot(snapshot);
  return entries;
}

const ProcessEntry* Find(const std::vector<ProcessEntry>& entries, DWORD id) {
  for (const ProcessEntry& e : entries)
    if (e.processId == id) return &e;
  return nullptr;
}
}  // namespace

TEST(Win32ProcessSnapshot, ListsAStartedProcessUnderItsFileNameAndThisProcess) {
  const std::string name = "Vorlend-Probe-" + std::to_string(GetCurrentProcessId()) + ".exe";
  TestApplicationProcess app(name);
  ASSERT_TRUE(app.Started());

  const std::vector<ProcessEntry> entries = TakeSnapshot();
  ASSERT_GT(entries.size(), 2u);
  const ProcessEntry* listed = Find(entries, app.Id());
  ASSERT_NE(listed, nullptr);
  EXPECT_STREQ(listed->exeFile, name.c_str());  // no folder, case kept
  EXPECT_NE(Find(entries, GetCurrentProcessId()), nullptr);

  // Once it has ended, the next snapshot no longer lists it.
  ASSERT_TRUE(TerminateProcess(OpenProcess(PROCESS_TERMINATE, FALSE, app.Id()), 0));
  ASSERT_NE(app.WaitForExit(10000), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(Find(TakeSnapshot(), app.Id()), nullptr);
}

TEST(Win32ProcessSnapshot, FirstRestartsTheWalkAndTheEndIsFinal) {
  ProcessSnapshot snapshot = OpenProcessSnapshot();
  ASSERT_NE(snapshot, nullptr);
  ProcessEntry first, again, entry;
  ASSERT_TRUE(FirstProcess(snapshot, &first));
  std::size_t count = 1;
  while (NextProcess(snapshot, &entry)) ++count;
  EXPECT_FALSE(NextProcess(snapshot, &entry));
  ASSERT_TRUE(FirstProcess(snapshot, &again));
  EXPECT_EQ(again.processId, first.processId);
  EXPECT_STREQ(again.exeFile, first.exeFile);
  EXPECT_GT(count, 2u);
  CloseProcessSnapshot(snapshot);
}

TEST(Win32ProcessSnapshot, AnAbsentSnapshotAnswersNothing) {
  ProcessEntry entry;
  EXPECT_FALSE(FirstProcess(nullptr, &entry));
  EXPECT_FALSE(NextProcess(nullptr, &entry));
  CloseProcessSnapshot(nullptr);
}
