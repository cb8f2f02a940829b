/*
 * Stores only the lengths of consecutive records: the front element belongs to first_, so record k
 * sits at index k - first_, and a record added or dropped at the front must move first_ too.
 * Offsets are summed afresh on each call.
 */
#include "record_window_span.h"

namespace tessel {

void RecordWindowSpan::Reset(uint32_t first, Extent extent) {
  extents_.assign(1, extent);
  first_ = first;
}

void RecordWindowSpan::Clear() { extents_.clear(); }

uint64_t RecordWindowSpan::Characters() const {
  uint64_t sum = 0;
  for (const Extent& extent : extents_) sum += extent.characters;
  return sum;
}

uint32_t RecordWindowSpan::Prepend(Extent extent) {
  uint32_t dropped = 0;
  if (extents_.size() == kCapacity) {
    dropped = extents_.back().characters;
    extents_.pop_back();
  }
  extents_.push_front(extent);
  // There must be a record before the window: at 0 the number would wrap round.
  --first_;
  return dropped;
}

uint32_t RecordWindowSpan::Append(Extent extent) {
  uint32_t dropped = 0;
  if (extents_.size() == kCapacity) {
    dropped = extents_.front().characters;
    extents_.pop_front();
    ++first_;
  }
  extents_.push_back(extent);
  return dropped;
}

uint64_t RecordWindowSpan::OffsetOfRecord(uint32_t k) const {
  if (!Holds(k)) return 0;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < k - first_; ++i) sum += extents_[i].characters;
  return sum;
}

uint64_t RecordWindowSpan::TextAfterRecord(uint32_t k) const {
  if (!Holds(k)) return 0;
  uint64_t sum = 0;
  for (uint32_t i = k - first_ + 1; i < Count(); ++i) sum += extents_[i].characters;
  return sum;
}

uint32_t RecordWindowSpan::RecordAtPosition(uint64_t p) const {
  if (extents_.empty()) return 0;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < Count(); ++i) {
    sum += extents_[i].characters;
    // With lengths 10 and 5, position 9 falls in the first record and 10 in the second; a record
    // of length 0 never matches here.
    if (sum > p) return first_ + i;
  }
  return first_ + Count() - 1;
}

}  // namespace tessel
