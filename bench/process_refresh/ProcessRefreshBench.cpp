// Time of one RefreshProcess with billing as the action, for workstations of 300 to 30,000
// processes: most continue, a few stop and a few start between two refreshes, as on a busy machine.
#include "billing/AccountTables.h"
#include "billing/HandlerProcess.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeReset.h"
#include "platform/ProcessSnapshot.h"
#include "process/CProcessManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fake::processes::Process;

// n processes with ids spread out (as real ids are), a few of them metered applications, listed in
// ascending id as the Linux platform lists them. One process in a hundred is replaced by a new one
// with another id at each generation.
std::vector<Process> Workstation(std::uint32_t n, std::uint32_t generation) {
  static const char* const kNames[] = {"svchost.exe",  "chrome.exe",  "winword.exe",
                                       "notepad.exe",  "firefox.exe", "conhost.exe",
                                       "freecell.exe", "explorer.exe"};
  std::vector<Process> table;
  table.reserve(n + 1);
  table.push_back({0, "[System Process]", ""});
  for (std::uint32_t i = 0; i < n; ++i) {
    const bool replaced = i % 100 == 0 && generation % 2 == 1;
    table.push_back({8 * i + 8 + (replaced ? 4 : 0), kNames[i % 8], "1000000025"});
  }
  return table;
}

void BM_RefreshProcess(benchmark::State& state) {
  fake::ResetAll();
  RestoreShippedAccountData();
  const std::uint32_t n = static_cast<std::uint32_t>(state.range(0));
  const std::vector<Process> tables[2] = {Workstation(n, 0), Workstation(n, 1)};

  HandlerProcess handler;
  fake::processes::Set(tables[0]);
  CProcessManager manager(&handler);
  std::uint32_t generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fake::processes::Set(tables[++generation % 2]);
    state.ResumeTiming();
    benchmark::DoNotOptimize(manager.RefreshProcess());
  }
  state.counters["per_process"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fake::ResetAll();
  RestoreShippedAccountData();
}

// The fake platform's own share: taking and stepping through one snapshot, nothing kept.
void BM_FakeSnapshotOnly(benchmark::State& state) {
  fake::ResetAll();
  const std::uint32_t n = static_cast<std::uint32_t>(state.range(0));
  fake::processes::Set(Workstation(n, 0));
  for (auto _ : state) {
    platform::ProcessSnapshot snapshot = platform::OpenProcessSnapshot();
    platform::ProcessEntry entry;
    std::uint32_t count = 0;
    for (bool more = platform::FirstProcess(snapshot, &entry); more;
         more = platform::NextProcess(snapshot, &entry))
      ++count;
    platform::CloseProcessSnapshot(snapshot);
    benchmark::DoNotOptimize(count);
  }
  fake::ResetAll();
}

// One snapshot built into a keyed set and released again, without any difference.
void BM_SnapshotSet(benchmark::State& state) {
  fake::ResetAll();
  fake::processes::Set(Workstation(static_cast<std::uint32_t>(state.range(0)), 0));
  for (auto _ : state) ReleaseProcessList(GetProcessList(nullptr));
  fake::ResetAll();
}

BENCHMARK(BM_SnapshotSet)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FakeSnapshotOnly)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshProcess)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
