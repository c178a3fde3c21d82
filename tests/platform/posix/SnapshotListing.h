// What one platform snapshot of this machine lists, as ids and names, for tests that look for
// their own processes in it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ProcessSnapshot.h"

struct ListedProcess {
  std::uint32_t id;
  std::string name;
};

// Every entry of a new snapshot, in the order it gives them.
inline std::vector<ListedProcess> Snapshot() {
  std::vector<ListedProcess> out;
  platform::ProcessSnapshot s = platform::OpenProcessSnapshot();
  EXPECT_NE(s, nullptr);
  platform::ProcessEntry e;
  for (bool more = platform::FirstProcess(s, &e); more; more = platform::NextProcess(s, &e))
    out.push_back({e.processId, e.exeFile});
  platform::CloseProcessSnapshot(s);
  return out;
}

// The entry of process `id`, or nullptr when the list does not hold it.
inline const ListedProcess* Find(const std::vector<ListedProcess>& list, std::uint32_t id) {
  for (const auto& p : list)
    if (p.id == id) return &p;
  return nullptr;
}
