// WordGroupTableT: where the full groups of one word list start and which hit ends each, noted
// by the decoders as they pass the groups in list order, so that a later skip through the same
// list jumps over groups without reading their headers. A segment reader keeps one per long
// word list in the posting area for the whole retrieval session and hands it to the term
// vectors it makes; their decoders note into it and jump with it. The tables of one reader
// share a byte budget: a table that finds it spent stops growing and serves what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel {

class WordGroupTableT {
 public:
  // The bytes the tables sharing it may still take.
  struct Budget {
    uint64_t bytesLeft = 0;
  };
  struct Group {
    uint64_t startBits = 0;  // where the group's header starts, in bits from the list's start
    uint32_t lastRecord = 0;
    uint32_t lastWord = 0;
  };

  // The budget stays the caller's and must outlive the table.
  explicit WordGroupTableT(Budget* budget);

  // Notes group number group (from 0) when it is the next one the table lacks and the budget
  // allows.
  void Note(uint32_t group, const Group& entry);
  uint32_t Groups() const { return static_cast<uint32_t>(groups_.size()); }
  const Group& At(uint32_t group) const { return groups_[group]; }
  // The first group from `from` on whose last hit lies at or after (record, word), or the last
  // group noted when none does. REQUIRES: from < Groups().
  uint32_t FirstReaching(uint32_t from, uint32_t record, uint32_t word) const;

 private:
  // Whether the group lies before (record, word).
  static bool Precedes(const Group& group, uint32_t record, uint32_t word) {
    return group.lastRecord < record || (group.lastRecord == record && group.lastWord < word);
  }
  // Makes room for one group more; false when the budget or the memory is spent.
  bool Grow();

  // Groups the table takes from the budget at first.
  static constexpr size_t kFirstGroups = 256;

  Budget* budget_;
  std::vector<Group> groups_;
};

}  // namespace tessel
