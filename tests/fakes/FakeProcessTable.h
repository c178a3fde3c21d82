// A scripted process table behind platform/ProcessSnapshot.h and platform/ProcessOwner.h:
// processes in snapshot order with id, executable name and owner account name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fake::processes {

struct Process {
  std::uint32_t id;
  std::string name;
  std::string owner;  // empty: the owner has no account name (the lookup fails)
};

// Replaces the table; snapshots list the processes in this order (the first entry is the one a
// snapshot's first step yields).
void Set(std::vector<Process> table);
void Add(const Process& process);
bool Remove(std::uint32_t id);
// A copy of the process, or false when the id is not in the table.
bool Find(std::uint32_t id, Process* out);
std::vector<Process> Table();

// Snapshots fail (OpenProcessSnapshot answers null) while set.
void FailSnapshots(bool fail);
// Virtual milliseconds that taking one snapshot lasts (the clock moves on, nothing is recorded
// as a sleep).
void SetSnapshotCost(std::uint32_t ms);

struct SnapshotTaken {
  std::uint64_t began;
  std::uint64_t ended;
};
std::vector<SnapshotTaken> Snapshots();

void Reset();

}  // namespace fake::processes
