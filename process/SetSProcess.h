// A process snapshot as an ordered set of record pointers keyed by process id, so that two
// snapshots can be compared by a linear merge and a process found by its id in logarithmic time.
#pragma once

#include "process/SProcess.h"
#include "process/SService.h"
#include "process/SnapshotArena.h"

#include <set>

struct SProcessCompare {
  bool operator()(const SProcess<SService>* a, const SProcess<SService>* b) const {
    return a->Id < b->Id;
  }
};

// Holds pointers only: destroying the set does not release its records. Its tree nodes live in an
// arena of their own, in the order they were inserted: a snapshot built in ascending id is then
// walked through memory in order, where nodes spread over the heap would miss the cache at every
// step of a large process table.
typedef std::set<SProcess<SService>*, SProcessCompare, SnapshotAllocator<SProcess<SService>*>>
    SetSProcess;

// Matches the records that have the same process id as the one it holds.
struct DeferencedProcess {
  const SProcess<SService>* mT;

  explicit DeferencedProcess(const SProcess<SService>* t) : mT(t) {}
  bool operator()(const SProcess<SService>* p) const { return p->Id == mT->Id; }
};
