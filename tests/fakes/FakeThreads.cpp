// Real threads that the agent sees as detached, counted so that tests can see them live and wait
// for them to end. The fake keeps each one and joins it once it is done: a thread left detached
// could still be ending (its runtime's own clean-up) while the next test or the program's exit
// tears down what it stands on.
#include "fakes/FakeThreads.h"

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "fakes/FakeClock.h"
#include "fakes/FakeReset.h"
#include "platform/Threads.h"

namespace fake::threads {
namespace {
struct Started {
  std::thread thread;
  bool done = false;
};
// Never destroyed: a thread still held by a test may outlive the program's static objects.
struct State {
  std::mutex mutex;
  std::condition_variable ended;
  bool fail = false;
  int live = 0;
  std::uint32_t nextId = 1;
  std::vector<std::uint64_t> startTimes;
  std::list<Started> threads;
  // The start ordinal of each running thread, by its id (no thread_local: its per-thread
  // clean-up on MinGW is one more thing running after the thread's work).
  std::map<std::thread::id, std::uint32_t> ordinals;
};
State& S() {
  static State* state = new State;
  return *state;
}

// Joins the threads that are done; the others stay listed.
void JoinEnded() {
  std::list<Started> ended;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    for (auto it = S().threads.begin(); it != S().threads.end();) {
      auto next = std::next(it);
      if (it->done) ended.splice(ended.end(), S().threads, it);
      it = next;
    }
  }
  for (Started& s : ended) s.thread.join();
}
}  // namespace

std::uint64_t RaiseOrder() {
  std::lock_guard<std::mutex> lock(S().mutex);
  const auto own = S().ordinals.find(std::this_thread::get_id());
  if (own != S().ordinals.end()) return 2ull * own->second;
  return 2ull * (S().nextId - 1) + 1;
}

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
  bool idle;
  {
    std::unique_lock<std::mutex> lock(S().mutex);
    idle = S().ended.wait_for(lock, timeout, [] { return S().live == 0; });
  }
  JoinEnded();
  return idle;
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
  JoinEnded();
  std::uint32_t id;
  std::unique_lock<std::mutex> lock(S().mutex);
  if (S().fail) return false;
  id = S().nextId++;
  ++S().live;
  S().startTimes.push_back(fake::clock::Now());
  S().threads.emplace_back();
  Started& started = S().threads.back();
  try {
    // Started under the lock: the thread finds its ordinal and its record in place.
    started.thread = std::thread([proc, arg, &started] {
      proc(arg);
      std::lock_guard<std::mutex> ending(S().mutex);
      S().ordinals.erase(std::this_thread::get_id());
      started.done = true;
      --S().live;
      S().ended.notify_all();
    });
    S().ordinals[started.thread.get_id()] = id;
  } catch (const std::system_error&) {
    S().threads.pop_back();
    --S().live;
    S().startTimes.pop_back();
    return false;
  }
  lock.unlock();
  if (threadId != nullptr) *threadId = id;
  return true;
}

}  // namespace platform
