// Scripted reachability of the account server.
#include "fakes/FakeTcpProbe.h"

#include <deque>
#include <mutex>

#include "fakes/FakeClock.h"
#include "fakes/FakeReset.h"
#include "platform/TcpProbe.h"

namespace fake::tcp_probe {
namespace {
// Guards the script and the probe record, which the test's setters and the probes may reach from
// different threads.
std::mutex gMutex;
std::deque<bool> gAnswers;
bool gReachable = false;
// Every probe made, each stamped with the virtual clock's time when it ran.
std::vector<Probe> gProbes;
}  // namespace

void SetAnswers(std::vector<bool> answers) {
  std::lock_guard<std::mutex> lock(gMutex);
  gAnswers.assign(answers.begin(), answers.end());
}

void SetReachable(bool reachable) {
  std::lock_guard<std::mutex> lock(gMutex);
  gReachable = reachable;
}

std::vector<Probe> Probes() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gProbes;
}

void Reset() {
  std::lock_guard<std::mutex> lock(gMutex);
  gAnswers.clear();
  gReachable = false;
  gProbes.clear();
}
FAKE_REGISTER_RESET(Reset);

}  // namespace fake::tcp_probe

namespace platform {

bool ProbeTcpConnect(const char* dottedAddress, int port) {
  using namespace fake::tcp_probe;
  std::lock_guard<std::mutex> lock(gMutex);
  // A null address is recorded as empty. With SetAnswers({false, true}) and reachable left false,
  // three probes answer false, true, false.
  gProbes.push_back({dottedAddress != nullptr ? dottedAddress : "", port, fake::clock::Now()});
  if (gAnswers.empty()) return gReachable;
  const bool answer = gAnswers.front();
  gAnswers.pop_front();
  return answer;
}

}  // namespace platform
