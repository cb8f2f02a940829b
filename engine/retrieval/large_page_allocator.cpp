#include "retrieval/large_page_allocator.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tessel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

// The advice is only advice: where large pages cannot be had, the block serves with small ones.
void* AllocateLargePageBlock(std::size_t bytes) {
  if (bytes < kLargePage) return std::malloc(bytes);
  void* block = nullptr;
  if (posix_memalign(&block, kLargePage, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(block, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLargePageBlock(void* block) { std::free(block); }

}  // namespace tessel
