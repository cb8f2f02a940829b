/*
 * Collects the words of one record with their counts, then turns them into a sum of squared norm
 * terms. Add looks a key up in the table of places and either raises the counts of the entry found
 * or appends a new entry to the last block. SumOfSquares copies the counters out, frees blocks and
 * table, and adds the terms up; the object can then take words again.
 */
#include "indexing/record_word_spill.h"

#include <algorithm>
#include <exception>
#include <new>

#include "dictionary/key_order.h"
#include "indexing/run_store.h"

namespace tessel {

namespace {

constexpr uint32_t kOrder = 0;
constexpr uint32_t kOccurrences = 4;
constexpr uint32_t kKey = 8;
constexpr uint32_t kLongestEntry = kKey + 1 + 255;
constexpr uint32_t kBlockBytes = 1 << 20;
constexpr size_t kFirstSlots = 1024;
// Places are 32-bit: 4095 blocks, some 200 million words.
constexpr size_t kMostBlocks = (uint64_t{1} << 32) / kBlockBytes - 1;

uint64_t HashOf(const uint8_t* key) {
  uint64_t h = 14695981039346656037u;
  for (uint32_t i = 0; i <= key[0]; ++i) h = (h ^ key[i]) * 1099511628211u;
  // The shift binds before the xor: high bits are folded into the low ones, which are the bits
  // Slot keeps.
  return h ^ h >> 29;
}

}  // namespace

int RecordWordSpillT::Add(const uint8_t* key, uint32_t occurrences, uint32_t order) {
  // Growing comes before the lookup because Slot needs a non-empty table with a free slot to stop
  // at, and its pointer would not survive a Grow. With 1024 slots the 512th word still fits; the
  // next Add doubles the table.
  if (2 * (words_ + 1) > slots_.size() && !Grow()) return 0;
  uint32_t* slot = Slot(key, HashOf(key));
  if (*slot != 0) {
    uint8_t* entry = Entry(*slot);
    StoreLittleEndian32(entry + kOccurrences,
                        LoadLittleEndian32(entry + kOccurrences) + occurrences);
    StoreLittleEndian32(entry + kOrder, std::min(LoadLittleEndian32(entry + kOrder), order));
    return 1;
  }
  const uint32_t place = Append(key, occurrences, order);
  if (place == 0) return 0;
  *slot = place;
  ++words_;
  return 1;
}

int RecordWordSpillT::SumOfSquares(float* sum) {
  std::vector<Word> words;
  try {
    words.reserve(words_);
  } catch (const std::exception&) {
    Clear();
    return 0;
  }
  for (const uint32_t place : slots_) {
    if (place == 0) continue;
    const uint8_t* entry = Entry(place);
    words.push_back({LoadLittleEndian32(entry + kOrder), LoadLittleEndian32(entry + kOccurrences)});
  }
  // The vector holds copies of the counters, so the entries can be freed before the sort.
  Clear();
  // Float addition depends on order, so the terms are sorted rather than added in slot order,
  // which changes with the table's size.
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return a.order > b.order; });
  float total = 0.0f;
  for (const Word& word : words) total += SquaredNormTerm(word.occurrences);
  *sum = total;
  return 1;
}

uint8_t* RecordWordSpillT::Entry(uint32_t place) const {
  // Undoes the numbering of Append: place 1048577 gives block 1, offset 0.
  return blocks_[(place - 1) / kBlockBytes].get() + (place - 1) % kBlockBytes;
}

uint32_t* RecordWordSpillT::Slot(const uint8_t* key, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0 || CompareKeys(Entry(slots_[i]) + kKey, key) == 0) return &slots_[i];
  }
}

uint32_t RecordWordSpillT::Append(const uint8_t* key, uint32_t occurrences, uint32_t order) {
  // Room is tested for the longest entry, 264 bytes, whatever the key's length, so an entry never
  // straddles two blocks.
  if (blocks_.empty() || blockUsed_ + kLongestEntry > kBlockBytes) {
    if (blocks_.size() == kMostBlocks) return 0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockBytes]);
    if (!block) return 0;
    try {
      blocks_.push_back(std::move(block));
    } catch (const std::exception&) {
      return 0;
    }
    blockUsed_ = 0;
  }
  uint8_t* entry = blocks_.back().get() + blockUsed_;
  StoreLittleEndian32(entry + kOrder, order);
  StoreLittleEndian32(entry + kOccurrences, occurrences);
  std::copy_n(key, 1 + key[0], entry + kKey);
  const uint32_t place = static_cast<uint32_t>(1 + (blocks_.size() - 1) * kBlockBytes + blockUsed_);
  blockUsed_ += kKey + 1 + key[0];
  return place;
}

// Doubles the table and puts every place in again.
int RecordWordSpillT::Grow() {
  std::vector<uint32_t> old;
  try {
    old.swap(slots_);
    slots_.assign(std::max(kFirstSlots, 2 * old.size()), 0);
  } catch (const std::exception&) {
    // The old table is put back, so the words already added stay reachable after a failure.
    slots_.swap(old);
    return 0;
  }
  for (const uint32_t place : old) {
    if (place != 0) *Slot(Entry(place) + kKey, HashOf(Entry(place) + kKey)) = place;
  }
  return 1;
}

void RecordWordSpillT::Clear() {
  // Swapping with an empty vector also releases the capacity, which clear() would keep.
  std::vector<std::unique_ptr<uint8_t[]>>().swap(blocks_);
  blockUsed_ = 0;
  std::vector<uint32_t>().swap(slots_);
  words_ = 0;
}

}  // namespace tessel
