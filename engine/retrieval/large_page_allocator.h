// LargePageAllocator: the allocator of tables that a walk fills from start to end soon after
// they are allocated, such as a word list's group table. A block of 2 MiB or more is aligned
// to 2 MiB and, where the system offers it, its whole 2 MiB stretches are marked for large
// pages, so that the first walk takes a few page faults where it took one per 4 KiB; smaller
// blocks come from the heap as they are. The memory is the container's, as with the standard
// allocator. Used by WordGroupTableT.
#pragma once

#include <cstddef>
#include <new>

namespace tessel {

// A block of bytes bytes (more than 0) as above, null without memory; FreeLargePageBlock
// releases it.
void* AllocateLargePageBlock(std::size_t bytes);
void FreeLargePageBlock(void* block);

template <typename T>
class LargePageAllocator {
 public:
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  explicit LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(std::size_t count) {
    void* block = AllocateLargePageBlock(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { FreeLargePageBlock(block); }

  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

}  // namespace tessel
