// The server's CPU time and resident memory, read from /proc/PID while the load runs: a sample
// every few seconds, and the CPU used between two moments.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class ProcessSampler {
public:
  struct Sample {
    double at;     // seconds since the sampler started
    double cpu;    // seconds of CPU (user + system) the process has used so far
    double rssMb;  // resident memory
  };

  // pid 0 samples nothing.
  ProcessSampler(pid_t pid, double everySeconds);
  ~ProcessSampler();
  // One sample now (also taken every everySeconds on a thread of its own); at < 0 when the
  // process cannot be read.
  Sample now() const;
  std::vector<Sample> samples() const;
  // Mean resident memory of the samples taken within [from, to) seconds.
  double meanRssMb(double from, double to) const;

private:
  pid_t pid_;
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<Sample> samples_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
