// ReaderHeapT: the segments whose dictionaries the optimiser walks together, ordered by the key
// each segment's reader stands on and, for equal keys, by segment number, so that the lists
// of one key come out in segment order. A binary min-heap of any size. The keys (a length byte
// and the bytes) belong to the caller and must not change while their segment is in the heap.
// Owned by the index optimiser.
#pragma once

#include <cstdint>
#include <vector>

namespace tessel {

class ReaderHeapT {
 public:
  struct Entry {
    const uint8_t* key;
    uint32_t segment;
  };

  void Push(const uint8_t* key, uint32_t segment);
  // Removes and returns the entry with the smallest key. REQUIRES: !Empty().
  Entry Pop();
  bool Empty() const { return entries_.empty(); }
  uint32_t Size() const { return static_cast<uint32_t>(entries_.size()); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace tessel
