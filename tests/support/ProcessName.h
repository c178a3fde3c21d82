// The name the kernel lists a process under (/proc/PID/comm, at most 15 characters), empty once
// the process is gone.
#pragma once
#include <sys/types.h>

#include <fstream>
#include <string>

inline std::string ProcessName(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(f, name);
  return name;
}
