// PageCacheT: the page cache of one shared file. Pages are blocks of a caller-chosen size read
// at given file positions; they are kept in most-recently-used order, and the least recently
// used one is evicted when the cache holds its limit of pages. Pages are only ever read, so an
// evicted page is simply freed. Owned by SharedFileT; the dictionary reader reaches it through
// FileClassT::GetPage. Not thread-safe: while it is shared, readers of several threads hold its
// lock around every use of its pages, so that no other thread evicts a page while it is read.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace tessel {

class SharedFileT;

class PageCacheT {
 public:
  static constexpr uint32_t kMinimumLimit = 4;

  // The bytes of the page of size bytes at position in file, loaded on first use; null when
  // the page cannot be read or no memory can be found for it.
  const uint8_t* GetPage(SharedFileT& file, uint32_t position, uint32_t size);
  // Limit += change, then at least kMinimumLimit; pages held beyond it stay until evicted.
  void RaiseLimit(int32_t change);
  // Evicts the count least recently used pages, or all of them if fewer are held.
  void Release(uint32_t count);
  uint32_t Held() const { return static_cast<uint32_t>(pages_.size()); }
  uint32_t Limit() const { return limit_; }
  // Whether readers on several threads use the cache. REQUIRES: none uses it meanwhile.
  void SetShared(bool shared) { shared_ = shared; }
  // The cache's lock while it is shared, held by a caller whose pages other threads may evict
  // meanwhile; an empty hold otherwise.
  std::unique_lock<std::mutex> Hold() {
    return shared_ ? std::unique_lock<std::mutex>(mutex_)
                   : std::unique_lock<std::mutex>(mutex_, std::defer_lock);
  }

 private:
  struct BufferHeaderT {
    uint32_t position;
    uint32_t size;
    std::unique_ptr<uint8_t[]> data;  // size bytes
  };

  const uint8_t* Load(SharedFileT& file, uint32_t position, uint32_t size);
  void EvictOldest();

  std::list<BufferHeaderT> pages_;  // most recently used first
  uint32_t limit_ = 0;
  std::mutex mutex_;
  bool shared_ = false;
};

}  // namespace tessel
