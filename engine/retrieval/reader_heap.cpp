#include "retrieval/reader_heap.h"

#include <algorithm>

#include "dictionary/key_order.h"

namespace tessel {
namespace {

// The standard heap keeps its greatest element on top: "later" entries are the lesser ones.
bool Later(const ReaderHeapT::Entry& a, const ReaderHeapT::Entry& b) {
  const int order = CompareKeys(a.key, b.key);
  return order != 0 ? order > 0 : a.segment > b.segment;
}

}  // namespace

void ReaderHeapT::Push(const uint8_t* key, uint32_t segment) {
  entries_.push_back(Entry{key, segment});
  std::push_heap(entries_.begin(), entries_.end(), Later);
}

ReaderHeapT::Entry ReaderHeapT::Pop() {
  std::pop_heap(entries_.begin(), entries_.end(), Later);
  const Entry top = entries_.back();
  entries_.pop_back();
  return top;
}

}  // namespace tessel
