// HitT: one entry of a query vector, an occurrence of a term: record number, word position,
// count and weight. Decoders fill it, result vectors store it in their window and overflow
// file in exactly this 24-byte little-endian layout, set operations compare and merge it.
#pragma once

#include <bit>
#include <cstdint>

namespace tessel {

struct HitT {
  uint32_t record = 0;  // 1-based across the whole index
  uint32_t word = 0;    // 1-based position in the record; 1 in record-level lists
  uint32_t count = 1;   // 1 from every producer, never interpreted
  uint32_t weight = 1;  // the term's frequency in the record in IDF_MODE, otherwise 1
  float score = 0;      // never interpreted, not carried when a hit is appended
  uint8_t flagA = 0;    // carried, never interpreted
  uint8_t flagB = 0;    // carried, never interpreted
  uint8_t padding[2] = {0, 0};
};

static_assert(sizeof(HitT) == 24, "hits are stored as 24-byte records");
static_assert(std::endian::native == std::endian::little,
              "result vectors write hits to their overflow file in memory order");

// A position looked for in a vector: a record and a word in it.
struct HitPositionT {
  uint32_t record;
  uint32_t word;
};

// Record-then-word order of hits.
inline bool AtOrAfter(const HitT& hit, uint32_t record, uint32_t word) {
  return hit.record > record || (hit.record == record && hit.word >= word);
}

}  // namespace tessel
