// Real detached threads, counted so that tests can see them live and wait for them to end.
#include "fakes/FakeThreads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "fakes/FakeClock.h"
#include "fakes/FakeReset.h"
#include "platform/Threads.h"

namespace fake::threads {
namespace {
// Never destroyed: a detached thread may end after the program's static objects are gone.
struct State {
  std::mutex mutex;
  std::condition_variable ended;
  bool fail = false;
  int live = 0;
  std::uint32_t nextId = 1;
  std::vector<std::uint64_t> startTimes;
};
State& S() {
  static State* state = new State;
  return *state;
}
}  // namespace

void FailStarts(bool fail) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().fail = fail;
}

std::vector<std::uint64_t> StartTimes() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().startTimes;
}

int Live() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().live;
}

bool WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(S().mutex);
  return S().ended.wait_for(lock, timeout, [] { return S().live == 0; });
}

void Reset() {
  WaitUntilIdle(std::chrono::seconds(10));
  std::lock_guard<std::mutex> lock(S().mutex);
  S().fail = false;
  S().startTimes.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::threads

namespace platform {

bool StartDetachedThread(ThreadProc proc, void* arg, std::uint32_t* threadId) {
  using namespace fake::threads;
  std::uint32_t id;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().fail) return false;
    id = S().nextId++;
    ++S().live;
    S().startTimes.push_back(fake::clock::Now());
  }
  try {
    std::thread([proc, arg] {
      proc(arg);
      std::lock_guard<std::mutex> lock(S().mutex);
      --S().live;
      S().ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(S().mutex);
    --S().live;
    S().startTimes.pop_back();
    return false;
  }
  if (threadId != nullptr) *threadId = id;
  return true;
}

}  // namespace platform
