// Opening and terminating processes of the scripted process table.
#include "fakes/FakeProcessTermination.h"

#include <algorithm>
#include <mutex>

#include "fakes/FakeClock.h"
#include "fakes/FakeProcessTable.h"
#include "fakes/FakeReset.h"
#include "platform/ProcessTermination.h"

namespace platform {
// Holds only the id; the process is looked up again when it is terminated.
struct ProcessTerminationHandle {
  std::uint32_t id;
};
}  // namespace platform

namespace fake::termination {
namespace {
std::mutex gMutex;
std::vector<std::uint32_t> gDenied;
std::vector<std::uint32_t> gProtected;
std::vector<Termination> gTerminations;
// Handles opened minus handles closed.
int gOpenHandles = 0;

// Linear search; duplicates in the lists are harmless to the answer.
bool Listed(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

void DenyOpen(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDenied.push_back(id);
}

void RefuseTerminate(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(gMutex);
  gProtected.push_back(id);
}

std::vector<Termination> Terminations() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gTerminations;
}

int OpenHandles() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOpenHandles;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gDenied.clear();
  gProtected.clear();
  gTerminations.clear();
  gOpenHandles = 0;
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::termination

namespace platform {

ProcessTerminationHandle* OpenProcessToTerminate(int processId) {
  using namespace fake::termination;
  // Non-positive ids are refused before any lookup.
  if (processId <= 0) return nullptr;
  const auto id = static_cast<std::uint32_t>(processId);
  // Checked before taking gMutex; the process table has its own lock.
  if (!fake::processes::Find(id, nullptr)) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  if (Listed(gDenied, id)) return nullptr;
  ++gOpenHandles;
  return new ProcessTerminationHandle{id};
}

// The exit code is ignored. The order is: the protection check, then the process must still be in
// the table (it may have gone since opening), then removal and the record.
bool TerminateOpenedProcess(ProcessTerminationHandle* process, unsigned) {
  using namespace fake::termination;
  if (process == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (Listed(gProtected, process->id)) return false;
  }
  fake::processes::Process gone;
  if (!fake::processes::Find(process->id, &gone)) return false;
  fake::processes::Remove(process->id);
  std::lock_guard<std::mutex> lock(gMutex);
  // Records the name captured before removal and the current virtual time.
  gTerminations.push_back({process->id, gone.name, fake::clock::Now()});
  return true;
}

void CloseProcessToTerminate(ProcessTerminationHandle* process) {
  using namespace fake::termination;
  if (process == nullptr) return;
  std::lock_guard<std::mutex> lock(gMutex);
  // Only a non-null handle counts as closed, and it must not be used after this.
  --gOpenHandles;
  delete process;
}

}  // namespace platform
