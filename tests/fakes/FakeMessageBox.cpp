// Recorded message boxes, optionally held on screen until the test dismisses them.
#include "fakes/FakeMessageBox.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "fakes/FakeReset.h"
#include "fakes/FakeThreads.h"

namespace fake::message_box {
namespace {
// Never destroyed: detached notice threads may still be dismissing boxes while the program ends.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Box> boxes;
  bool hold = false;
  // Boxes whose threads are still inside ShowServiceMessageBox.
  int onScreen = 0;
  unsigned dismissals = 0;  // bumped by DismissAll: every box shown before it goes
};
State& S() {
  static State* state = new State;
  return *state;
}
}  // namespace

std::vector<Box> Boxes() {
  std::vector<Box> boxes;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    boxes = S().boxes;
  }
  // Sorted by the stamp taken before locking, not by push order, because threads can reach the
  // lock in a different order than they raised. A stable sort keeps equal stamps in push order.
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const Box& a, const Box& b) { return a.raised < b.raised; });
  return boxes;
}

bool WaitForBoxes(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(S().mutex);
  // Returns false if the timeout passes with fewer than `count` boxes recorded.
  return S().changed.wait_for(lock, timeout, [&] { return S().boxes.size() >= count; });
}

void HoldBoxes(bool hold) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().hold = hold;
}

void DismissAll() {
  std::lock_guard<std::mutex> lock(S().mutex);
  ++S().dismissals;
  S().changed.notify_all();
}

int OnScreen() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().onScreen;
}

bool WaitForOnScreen(int count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(S().mutex);
  return S().changed.wait_for(lock, timeout, [&] { return S().onScreen >= count; });
}

// Bumping dismissals releases every box currently held. onScreen is not zeroed here: each released
// thread decrements it on its way out.
void Reset() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().hold = false;
  ++S().dismissals;
  S().boxes.clear();
  S().changed.notify_all();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::message_box

namespace platform {

void ShowServiceMessageBox(const char* text, const char* caption, MessageBoxIcon icon) {
  using namespace fake::message_box;
  const std::uint64_t raised = fake::threads::RaiseOrder();
  std::unique_lock<std::mutex> lock(S().mutex);
  S().boxes.push_back(
      {text != nullptr ? text : "", caption != nullptr ? caption : "", icon, raised});
  ++S().onScreen;
  S().changed.notify_all();
  // The box leaves once holding is off or once DismissAll or Reset runs after it was shown. A box
  // shown after a DismissAll waits for the next one.
  const unsigned shownAt = S().dismissals;
  S().changed.wait(lock, [&] { return !S().hold || S().dismissals != shownAt; });
  --S().onScreen;
  S().changed.notify_all();
}

}  // namespace platform
