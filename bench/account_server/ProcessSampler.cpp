// /proc/PID/stat holds the CPU ticks (fields 14 and 15), /proc/PID/status the VmRSS line.
#include "ProcessSampler.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

// Times are measured from construction, taken before the thread starts. With pid 0 no thread runs,
// samples stay empty, and the destructor has nothing to join.
ProcessSampler::ProcessSampler(pid_t pid, double everySeconds)
    : pid_(pid), start_(std::chrono::steady_clock::now()) {
  if (pid_ == 0) return;
  thread_ = std::thread([this, everySeconds] {
    while (!stop_) {
      const Sample s = now();
      if (s.at >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(s);
      }
      // Waits in 100 ms steps instead of one long sleep, so a set stop_ ends the thread within
      // about 0.1 s even when the period is an hour.
      for (double waited = 0; waited < everySeconds && !stop_; waited += 0.1)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

ProcessSampler::~ProcessSampler() {
  // The thread reads stop_ between steps, so the join returns soon after this store.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

ProcessSampler::Sample ProcessSampler::now() const {
  Sample s{-1, 0, 0};
  if (pid_ == 0) return s;
  const std::string dir = "/proc/" + std::to_string(pid_);
  std::ifstream stat(dir + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return s;
  // The command name in parentheses may hold blanks: count fields after its closing one.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  std::ifstream status(dir + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmRSS:") == 0) s.rssMb = std::stod(line.substr(6)) / 1024.0;
  // Ticks become seconds: 250 ticks at 100 ticks a second give 2.5 s of CPU.
  s.cpu = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  s.at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  return s;
}

std::vector<ProcessSampler::Sample> ProcessSampler::samples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so callers can read it while the thread keeps appending.
  return samples_;
}

double ProcessSampler::meanRssMb(double from, double to) const {
  double sum = 0;
  int count = 0;
  for (const Sample& s : samples())
    if (s.at >= from && s.at < to) {
      sum += s.rssMb;
      ++count;
    }
  // Returns 0 when no sample falls inside [from, to).
  return count ? sum / count : 0;
}
