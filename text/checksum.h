// Fnv1a: the 64-bit FNV-1a checksum by which the record of an indexed text (indexed_text.h)
// recognises the bytes that were indexed. A checksum can be carried on: the checksum of a
// text read in pieces is that of the whole. Used by the text scanner, which sums what it
// reads, and by the checks of an indexed text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

inline constexpr uint64_t kFnv1aStart = 14695981039346656037ull;

inline uint64_t Fnv1a(const uint8_t* bytes, size_t size, uint64_t checksum = kFnv1aStart) {
  constexpr uint64_t kPrime = 1099511628211ull;
  for (size_t i = 0; i < size; ++i) checksum = (checksum ^ bytes[i]) * kPrime;
  return checksum;
}

}  // namespace tessel
