#include "retrieval/word_group_table.h"

#include <algorithm>
#include <new>

namespace tessel {

WordGroupTableT::WordGroupTableT(Budget* budget) : budget_(budget) {}

void WordGroupTableT::Note(uint32_t group, const Group& entry) {
  if (group != groups_.size() || (groups_.size() == groups_.capacity() && !Grow())) return;
  groups_.push_back(entry);
}

// The capacity doubles, as far as the budget allows.
bool WordGroupTableT::Grow() {
  const size_t capacity = groups_.capacity();
  const size_t affordable = static_cast<size_t>(budget_->bytesLeft / sizeof(Group));
  const size_t added = std::min(std::max(capacity, kFirstGroups), affordable);
  if (added == 0) return false;
  try {
    groups_.reserve(capacity + added);
  } catch (const std::bad_alloc&) {
    // Without memory the table serves the groups it holds.
    budget_->bytesLeft = 0;
    return false;
  }
  budget_->bytesLeft -= (groups_.capacity() - capacity) * sizeof(Group);
  return true;
}

// Skips mostly land a few groups ahead: the search gallops from `from` before it halves.
uint32_t WordGroupTableT::FirstReaching(uint32_t from, uint32_t record, uint32_t word) const {
  const size_t size = groups_.size();
  size_t passed = from;
  size_t step = 1;
  while (passed + step < size && Precedes(groups_[passed + step], record, word)) {
    passed += step;
    step *= 2;
  }
  if (!Precedes(groups_[from], record, word)) return from;
  const auto end = groups_.begin() + static_cast<std::ptrdiff_t>(std::min(passed + step, size));
  const auto found = std::partition_point(
      groups_.begin() + static_cast<std::ptrdiff_t>(passed), end,
      [&](const Group& g) { return Precedes(g, record, word); });
  return found == groups_.end() ? static_cast<uint32_t>(size - 1)
                                : static_cast<uint32_t>(found - groups_.begin());
}

}  // namespace tessel
