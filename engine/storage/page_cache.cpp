/*
 * Answers page requests from a list ordered by use, matching position and size together, and loads
 * a missing page with one positioned read. A returned pointer lasts until its page is evicted,
 * which a later GetPage or Release may do.
 */
#include "storage/page_cache.h"

#include <algorithm>
#include <new>

#include "storage/shared_file.h"

namespace tessel {

const uint8_t* PageCacheT::GetPage(SharedFileT& file, uint32_t position, uint32_t size) {
  auto found = std::find_if(pages_.begin(), pages_.end(), [&](const BufferHeaderT& page) {
    return page.position == position && page.size == size;
  });
  if (found != pages_.end()) {
    pages_.splice(pages_.begin(), pages_, found);
    return pages_.front().data.get();
  }
  if (Held() >= limit_) EvictOldest();
  return Load(file, position, size);
}

void PageCacheT::RaiseLimit(int32_t change) {
  // Widened to 64 bits so that a negative change cannot wrap: a limit of 10 changed by -8 gives 2,
  // which is then raised to 4.
  int64_t limit = static_cast<int64_t>(limit_) + change;
  limit_ = static_cast<uint32_t>(std::clamp<int64_t>(limit, kMinimumLimit, UINT32_MAX));
}

void PageCacheT::Release(uint32_t count) {
  for (; count > 0 && !pages_.empty(); --count) EvictOldest();
}

// Memory for a new page is found by giving up older pages, as many as it takes.
const uint8_t* PageCacheT::Load(SharedFileT& file, uint32_t position, uint32_t size) {
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]());
  while (block == nullptr && !pages_.empty()) {
    EvictOldest();
    block.reset(new (std::nothrow) uint8_t[size]());
  }
  if (block == nullptr) return nullptr;
  // A page reaching past the end of the file fails as a whole and is not kept.
  if (!file.ReadAt(position, block.get(), size)) return nullptr;
  pages_.push_front(BufferHeaderT{position, size, std::move(block)});
  return pages_.front().data.get();
}

void PageCacheT::EvictOldest() {
  if (!pages_.empty()) pages_.pop_back();
}

}  // namespace tessel
