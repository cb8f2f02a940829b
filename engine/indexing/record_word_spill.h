// RecordWordSpillT: the words of an open record that a run write took from the word table
// because the table could not keep them all for the record's norm (a record with more distinct
// words than the caller's buffers hold). It keeps each word's key, its occurrences in the
// record up to the write and the place of its first occurrence among the record's words; at
// the record's close it merges them with the words the table still holds, so that the norm
// counts every word of the record, summed in the order of the same record uncut. Each distinct
// word is held once, found again through a hash table: about 30 bytes a word beyond its key.
//
// Owned by RunBuilderT. It is the only memory of an indexing session that grows with a record,
// and it is used only by records that outgrow the buffers.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessel {

// A word's share of its record's squared norm: ln(f + 1)^2 in 32-bit float, f being its
// occurrences in the record.
inline float SquaredNormTerm(uint32_t occurrences) {
  const float term = std::log(static_cast<float>(occurrences) + 1.0f);
  return term * term;
}

class RecordWordSpillT {
 public:
  RecordWordSpillT() = default;
  RecordWordSpillT(const RecordWordSpillT&) = delete;
  RecordWordSpillT& operator=(const RecordWordSpillT&) = delete;

  bool IsEmpty() const { return words_ == 0; }

  // Adds a word of the open record: key is its length byte and bytes, occurrences its
  // occurrences since the table last took it in, order the place of its first occurrence among
  // the record's words (from 0; a word added again keeps the smallest). 1, or 0 when memory
  // runs out.
  int Add(const uint8_t* key, uint32_t occurrences, uint32_t order);

  // Sets *sum to the sum of SquaredNormTerm over the record's distinct words, from the word
  // whose first occurrence came last to the one that came first; then empties the spill. 1, or
  // 0 when memory runs out (the spill is emptied all the same).
  int SumOfSquares(float* sum);

 private:
  struct Word {
    uint32_t order;
    uint32_t occurrences;
  };

  uint8_t* Entry(uint32_t place) const;
  // The slot that holds key, or the empty one where it goes.
  uint32_t* Slot(const uint8_t* key, uint64_t hash);
  // Appends a new entry; its place, or 0 when memory runs out.
  uint32_t Append(const uint8_t* key, uint32_t occurrences, uint32_t order);
  int Grow();
  void Clear();

  // One entry per distinct word, in blocks that are never moved: order and occurrences (u32
  // each), then the key. A place is 1 + the block's number * kBlockBytes + the offset in it.
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint32_t blockUsed_ = 0;
  // An open-addressing table of places, 0 for an empty slot, at most half full.
  std::vector<uint32_t> slots_;
  uint64_t words_ = 0;
};

}  // namespace tessel
