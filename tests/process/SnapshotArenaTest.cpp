// The arena under snapshot sets: slots that do not overlap and are reused, other requests left to
// the heap, and sets that keep behaving as sets through copies, moves, swaps and erasures.
#include "process/SetSProcess.h"
#include "process/SnapshotArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

TEST(SnapshotArenaTest, SlotsDoNotOverlapAcrossChunksAndAReleasedSlotIsTakenFirst) {
  SnapshotArena arena;
  const std::size_t size = 40;
  std::vector<unsigned char*> slots;
  for (int i = 0; i < 3000; ++i)  // several chunks
  {
    auto* slot = static_cast<unsigned char*>(arena.allocate(size, 8));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 8, 0u);
    std::memset(slot, i & 0xFF, size);
    slots.push_back(slot);
  }
  for (int i = 0; i < 3000; ++i)
    for (std::size_t b = 0; b < size; ++b)
      ASSERT_EQ(slots[i][b], i & 0xFF) << "slot " << i << " was overwritten";

  arena.deallocate(slots[1234], size, 8);
  arena.deallocate(slots[17], size, 8);
  EXPECT_EQ(arena.allocate(size, 8), slots[17]);
  EXPECT_EQ(arena.allocate(size, 8), slots[1234]);
}

TEST(SnapshotArenaTest, RequestsOfAnotherShapeGoToTheHeapAndComeBack) {
  SnapshotArena arena;
  void* slot = arena.allocate(24, 8);
  struct Shape {
    std::size_t size, alignment;
  };
  const Shape others[] = {{48, 8}, {24, 16}, {240, 8}, {64, 64}};
  for (const Shape& s : others) {
    void* p = arena.allocate(s.size, s.alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % s.alignment, 0u);
    std::memset(p, 0xAB, s.size);
    arena.deallocate(p, s.size,
                     s.alignment);  // a mismatched release would show under the sanitizer
  }
  arena.deallocate(slot, 24, 8);
  arena.deallocate(nullptr, 24, 8);
}

SProcess<SService>* Record(int id) { return new SProcess<SService>(id, nullptr, nullptr); }

std::vector<int> Ids(const SetSProcess& set) {
  std::vector<int> ids;
  for (const SProcess<SService>* p : set) ids.push_back(p->Id);
  return ids;
}

// Random insertions, erasures, copies, moves and swaps on two snapshot sets and on two
// std::set<int> beside them: the sets must hold the same ids at every step.
TEST(SnapshotArenaTest, SnapshotSetsBehaveAsOrderedSetsThroughCopiesMovesSwapsAndErasures) {
  std::vector<std::unique_ptr<SProcess<SService>>> records;
  for (int id = 0; id < 4000; ++id) records.emplace_back(Record(id));

  std::mt19937 random(4);
  SetSProcess sets[2];
  std::set<int> expected[2];
  for (int step = 0; step < 20000; ++step) {
    const int which = static_cast<int>(random() % 2);
    SetSProcess& set = sets[which];
    std::set<int>& model = expected[which];
    const unsigned op = random() % 1000;
    const int id = static_cast<int>(random() % records.size());
    if (op < 600) {
      EXPECT_EQ(set.insert(records[id].get()).second, model.insert(id).second);
    } else if (op < 950) {
      EXPECT_EQ(set.erase(records[id].get()), model.erase(id));
    } else if (op < 965) {
      const SetSProcess copy(set);
      set.clear();
      sets[1 - which] = copy;
      expected[1 - which] = model;
      model.clear();
    } else if (op < 980) {
      SetSProcess moved(std::move(set));
      set.clear();  // a moved-from set still takes insertions, into the arena it shares
      set.insert(records[id].get());
      sets[1 - which] = std::move(moved);
      expected[1 - which] = model;
      model = {id};
    } else {
      sets[0].swap(sets[1]);
      std::swap(expected[0], expected[1]);
    }
    for (int k = 0; k < 2; ++k)
      ASSERT_EQ(Ids(sets[k]), std::vector<int>(expected[k].begin(), expected[k].end()))
          << "step " << step;
  }
}

}  // namespace
