// WordGroupTableT: where every second full group of one word list starts and which hit comes
// before it, noted by the decoders as they pass the groups in list order, so that a later skip
// through the same list jumps over groups without reading their headers. A segment reader
// keeps one per long word list in the posting area for the whole retrieval session and hands
// it to the term vectors it makes; their decoders note into it and jump with it. The tables of
// one reader share a byte budget: a table that finds it spent stops growing and serves what it
// holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "retrieval/large_page_allocator.h"

namespace tessel {

class WordGroupTableT {
 public:
  // Groups per entry: entry i describes group i * kStride.
  static constexpr uint32_t kStride = 2;

  // The bytes the tables sharing it may still take. Tables of lists read ahead on threads of
  // their own grow at the same time: they take room under the lock.
  struct Budget {
    explicit Budget(uint64_t bytes = 0) : bytesLeft(bytes) {}
    uint64_t bytesLeft;
    std::mutex lock;
  };
  struct Entry {
    uint64_t startBits = 0;  // where the group's header starts, in bits from the list's start
    // The hit before the group; record 0 before the list's first group.
    uint32_t previousRecord = 0;
    uint32_t previousWord = 0;
  };

  // Hits of a full group of a word list.
  static constexpr uint32_t kGroupHits = 4;

  // The table of a list of listHits hits, or of a list of unknown length when it is 0; the
  // first entry noted takes room for all the entries the list can have, as far as the budget
  // allows, and a list of unknown length starts small and doubles. The budget stays the
  // caller's and must outlive the table.
  explicit WordGroupTableT(Budget* budget, uint32_t listHits = 0);

  // Notes group number group (from 0) when the table keeps it, it is the next one the table
  // lacks and the budget allows.
  void Note(uint32_t group, const Entry& entry) {
    if (group % kStride == 0 && group / kStride == entries_.size()) Append(entry);
  }
  uint32_t Entries() const { return static_cast<uint32_t>(entries_.size()); }
  const Entry& At(uint32_t entry) const { return entries_[entry]; }
  // The last entry from `from` on whose previous hit lies before (record, word), or `from`
  // when that one's does not. REQUIRES: from < Entries().
  uint32_t LastBefore(uint32_t from, uint32_t record, uint32_t word) const {
    const bool further = from + 1 < entries_.size() && Precedes(entries_[from + 1], record, word);
    return further ? Gallop(from + 1, record, word) : from;
  }

 private:
  // Whether the entry's previous hit lies before (record, word).
  static bool Precedes(const Entry& entry, uint32_t record, uint32_t word) {
    return entry.previousRecord < record ||
           (entry.previousRecord == record && entry.previousWord < word);
  }
  // LastBefore once entry `from` is known to precede (record, word).
  uint32_t Gallop(uint32_t from, uint32_t record, uint32_t word) const;
  // Adds the entry when the budget allows. The first walk of a long list notes every second
  // group it passes: while the room taken lasts, noting stays inline in the walk's loop.
  void Append(const Entry& entry) {
    if (entries_.size() < entries_.capacity()) {
      entries_.push_back(entry);
    } else {
      AppendGrowing(entry);
    }
  }
  // Append once the entries fill the room taken.
  void AppendGrowing(const Entry& entry);
  // Makes room for one entry more; false when the budget or the memory is spent.
  bool Grow();

  // Entries a table of a list of unknown length takes from the budget at first.
  static constexpr size_t kFirstEntries = 256;

  Budget* budget_;
  // The entries the list can have, or 0 when its length is not known.
  size_t mostEntries_;
  // Its room is taken at once and filled by the first walk: large pages spare that walk most
  // of its page faults.
  std::vector<Entry, LargePageAllocator<Entry>> entries_;
};

}  // namespace tessel
