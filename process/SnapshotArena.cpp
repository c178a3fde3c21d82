// Slot arena behind the tree nodes of a process snapshot.
#include "process/SnapshotArena.h"

#include <algorithm>

namespace {

// Past some 40 KB a chunk brings no more locality, only a larger request to the heap.
const std::size_t kMaxChunkSlots = 1024;

// Gives the next multiple of alignment at or above size: size 40 with alignment 16 gives 48.
std::size_t RoundUp(std::size_t size, std::size_t alignment) {
  return (size + alignment - 1) / alignment * alignment;
}

}  // namespace

struct SnapshotArena::Chunk {
  Chunk* next;
};

// Whole chunks are freed, newest first, and any slots still handed out or on the free list go with
// them.
SnapshotArena::~SnapshotArena() {
  while (mChunks) {
    Chunk* next = mChunks->next;
    ::operator delete(static_cast<void*>(mChunks));
    mChunks = next;
  }
}

// Only requests that match the first one use slots. deallocate must be given the same size and
// alignment as the allocation so that it frees the memory the same way.
bool SnapshotArena::Fits(std::size_t size, std::size_t alignment) const noexcept {
  return size == mRequestSize && alignment == mRequestAlignment;
}

void* SnapshotArena::allocate(std::size_t size, std::size_t alignment) {
  // The first request of at most fundamental alignment fixes the slot size, which is at least one
  // free-list link wide. On a 64-bit build, a 4-byte request aligned to 4 gets an 8-byte slot:
  // RoundUp(max(4, 8), max(4, 8)) = 8.
  if (mSlotSize == 0 && alignment <= alignof(std::max_align_t)) {
    mRequestSize = size;
    mRequestAlignment = alignment;
    mSlotSize = RoundUp(std::max(size, sizeof(FreeSlot)), std::max(alignment, alignof(FreeSlot)));
  }
  if (!Fits(size, alignment)) return ::operator new(size, std::align_val_t(alignment));

  if (mFree) {
    FreeSlot* slot = mFree;
    mFree = slot->next;
    return slot;
  }
  if (mNext == mEnd) return Grow();
  void* slot = mNext;
  mNext += mSlotSize;
  return slot;
}

void SnapshotArena::deallocate(void* p, std::size_t size, std::size_t alignment) noexcept {
  if (!p) return;
  if (!Fits(size, alignment)) {
    ::operator delete(p, std::align_val_t(alignment));
    return;
  }
  FreeSlot* slot = static_cast<FreeSlot*>(p);
  slot->next = mFree;
  mFree = slot;
}

void* SnapshotArena::Grow() {
  // The header is rounded up to max_align_t so the slots after it keep their alignment.
  const std::size_t header = RoundUp(sizeof(Chunk), alignof(std::max_align_t));
  const std::size_t slots = mNextChunkSlots;
  Chunk* chunk = static_cast<Chunk*>(::operator new(header + slots * mSlotSize));
  chunk->next = mChunks;
  mChunks = chunk;
  // Chunks hold 32, 64, 128 and so on slots, doubling until kMaxChunkSlots and staying there.
  mNextChunkSlots = std::min(slots * 2, kMaxChunkSlots);

  char* first = reinterpret_cast<char*>(chunk) + header;
  mNext = first + mSlotSize;
  mEnd = first + slots * mSlotSize;
  return first;
}
