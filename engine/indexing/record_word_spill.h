// RecordWordSpillT: the words of an open record that a run write took from the word table
// because the table could not keep them all for the record's norm (a record with more distinct
// words than the caller's buffers hold). It keeps each word's key, its occurrences in the
// record up to the write and the place of its first occurrence among the record's words; at
// the record's close it merges them with the words the table still holds, so that the norm
// counts every word of the record, summed in the order of the same record uncut.
//
// Owned by RunBuilderT. It is the only memory of an indexing session that grows with a record,
// and it is used only by records that outgrow the buffers.
#pragma once

#include <cmath>
#include <cstdint>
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
  bool IsEmpty() const { return bytes_.empty(); }

  // Adds a word of the open record: key is its length byte and bytes, occurrences its
  // occurrences since the table last took it in, order the place of its first occurrence among
  // the record's words (from 0; a word added again keeps the smallest). 1, or 0 when memory
  // runs out.
  int Add(const uint8_t* key, uint32_t occurrences, uint32_t order);

  // Sets *sum to the sum of SquaredNormTerm over the record's distinct words, a word's
  // occurrences being those of all its entries, from the word whose first occurrence came last
  // to the one that came first; then empties the spill. 1, or 0 when memory runs out (the
  // spill is emptied all the same).
  int SumOfSquares(float* sum);

 private:
  struct Word {
    uint32_t order;
    uint32_t occurrences;
  };

  int Fold();
  size_t EntryCount() const;
  int ListWords(std::vector<Word>* words) const;

  // Entries one after another: order and occurrences (u32 each), then the key. Folded from
  // time to time, so that it holds each distinct word of the record about once.
  std::vector<uint8_t> bytes_;
  size_t foldAt_ = size_t{1} << 20;
};

}  // namespace tessel
