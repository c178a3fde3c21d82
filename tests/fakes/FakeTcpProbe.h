// The reachability probe for platform/TcpProbe.h: scripted answers, and every probe recorded with
// its virtual time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fake::tcp_probe {

// Answers of the next probes, in order; once used up, every probe answers `reachable`
// (SetReachable, false at first).
void SetAnswers(std::vector<bool> answers);
void SetReachable(bool reachable);

struct Probe {
  std::string address;
  int port;
  std::uint64_t at;
};
std::vector<Probe> Probes();

void Reset();

}  // namespace fake::tcp_probe
