// Memory for the tree nodes of one process snapshot: handed out side by side in the order they are
// asked for, so a snapshot built in ascending id is walked in ascending addresses.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

// Slots of one size, taken from chunks one after the other; a released slot is reused before the
// chunks grow. The slots fit the first request; requests of another size or alignment (none, for a
// set) go to the global heap. Everything is returned to the heap when the arena goes.
class SnapshotArena {
public:
  SnapshotArena() = default;
  ~SnapshotArena();

  SnapshotArena(const SnapshotArena&) = delete;
  SnapshotArena& operator=(const SnapshotArena&) = delete;

  void* allocate(std::size_t size, std::size_t alignment);
  void deallocate(void* p, std::size_t size, std::size_t alignment) noexcept;

private:
  struct Chunk;
  struct FreeSlot {
    FreeSlot* next;
  };

  bool Fits(std::size_t size, std::size_t alignment) const noexcept;
  void* Grow();

  std::size_t mRequestSize = 0;
  std::size_t mRequestAlignment = 0;
  std::size_t mSlotSize = 0;  // 0 until the first request
  Chunk* mChunks = nullptr;   // the newest first
  char* mNext = nullptr;      // next unused slot of the newest chunk
  char* mEnd = nullptr;
  std::size_t mNextChunkSlots = 32;
  FreeSlot* mFree = nullptr;
};

// The allocator of a snapshot set. A set made with a default allocator gets an arena of its own,
// shared only with the allocators the set makes from it; a copied set gets a new one.
template <class T>
class SnapshotAllocator {
public:
  typedef T value_type;
  typedef std::true_type propagate_on_container_copy_assignment;
  typedef std::true_type propagate_on_container_move_assignment;
  typedef std::true_type propagate_on_container_swap;
  typedef std::false_type is_always_equal;

  SnapshotAllocator() : mArena(std::make_shared<SnapshotArena>()) {}
  // Copies share the arena and leave the source as it was, as containers expect of a move too.
  SnapshotAllocator(const SnapshotAllocator& other) noexcept : mArena(other.mArena) {}
  template <class U>
  SnapshotAllocator(const SnapshotAllocator<U>& other) noexcept : mArena(other.mArena) {}
  SnapshotAllocator& operator=(const SnapshotAllocator& other) noexcept {
    mArena = other.mArena;
    return *this;
  }

  SnapshotAllocator select_on_container_copy_construction() const { return SnapshotAllocator(); }

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(mArena->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    mArena->deallocate(p, n * sizeof(T), alignof(T));
  }

  template <class U>
  bool operator==(const SnapshotAllocator<U>& other) const noexcept {
    return mArena == other.mArena;
  }
  template <class U>
  bool operator!=(const SnapshotAllocator<U>& other) const noexcept {
    return mArena != other.mArena;
  }

private:
  template <class U>
  friend class SnapshotAllocator;

  std::shared_ptr<SnapshotArena> mArena;
};
