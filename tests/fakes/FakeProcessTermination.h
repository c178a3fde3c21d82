// Termination for platform/ProcessTermination.h over the scripted process table: a process opens
// when it is in fake::processes, terminating it removes it from there; both can be refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fake::termination {

// Opening this process for termination is refused (access denied).
void DenyOpen(std::uint32_t id);
// Terminating this process is refused (a protected process): it stays in the table.
void RefuseTerminate(std::uint32_t id);

struct Termination {
  std::uint32_t id;
  std::string name;
  std::uint64_t at;  // virtual time
};
// Processes actually terminated, in order.
std::vector<Termination> Terminations();
// Handles opened and not closed yet.
int OpenHandles();

void Reset();

}  // namespace fake::termination
