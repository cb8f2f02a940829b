#include "retrieval/word_group_table.h"

#include <algorithm>
#include <new>

namespace tessel {

WordGroupTableT::WordGroupTableT(Budget* budget, uint32_t listHits)
    : budget_(budget), mostEntries_((listHits / kGroupHits + kStride - 1) / kStride) {}

void WordGroupTableT::AppendGrowing(const Entry& entry) {
  if (Grow()) entries_.push_back(entry);
}

// A table whose list's length is known takes its whole room at once, so that the first walk
// neither copies the entries nor touches memory it lets go; else the capacity doubles. Either
// way as far as the budget allows.
bool WordGroupTableT::Grow() {
  std::lock_guard<std::mutex> lock(budget_->lock);
  const size_t capacity = entries_.capacity();
  const size_t affordable = static_cast<size_t>(budget_->bytesLeft / sizeof(Entry));
  const size_t wanted = mostEntries_ > capacity ? mostEntries_ - capacity
                                                : std::max(capacity, kFirstEntries);
  const size_t added = std::min(wanted, affordable);
  if (added == 0) return false;
  try {
    entries_.reserve(capacity + added);
  } catch (const std::bad_alloc&) {
    // Without memory the table serves the entries it holds.
    budget_->bytesLeft = 0;
    return false;
  }
  budget_->bytesLeft -= (entries_.capacity() - capacity) * sizeof(Entry);
  return true;
}

// Skips mostly land a few groups ahead: the search gallops from `from`, which precedes the
// target, before it halves.
uint32_t WordGroupTableT::Gallop(uint32_t from, uint32_t record, uint32_t word) const {
  const size_t size = entries_.size();
  size_t passed = from;
  size_t step = 1;
  while (passed + step < size && Precedes(entries_[passed + step], record, word)) {
    passed += step;
    step *= 2;
  }
  const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(passed + 1);
  const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(std::min(passed + step, size));
  const auto beyond =
      std::partition_point(begin, end, [&](const Entry& e) { return Precedes(e, record, word); });
  return static_cast<uint32_t>(beyond - entries_.begin()) - 1;
}

}  // namespace tessel
