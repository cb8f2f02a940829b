// The one order of keys used by the run sort, the run merge, the dictionary and key browsing.
// A key is a length byte (0 to 255) followed by that many bytes. Bytes compare as unsigned
// values; on a common prefix the shorter key comes first.
#pragma once

#include <cstdint>

namespace tessel {

// Length of the common prefix of two keys held as bytes.
inline uint32_t CommonPrefix(const uint8_t* a, uint8_t aLength, const uint8_t* b,
                             uint8_t bLength) {
  const uint32_t limit = aLength < bLength ? aLength : bLength;
  uint32_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Negative, zero or positive as key a orders before, equal to or after key b. Keys are short
// and mostly differ early, where a loop beats a call of memcmp.
inline int CompareKeys(const uint8_t* a, uint8_t aLength, const uint8_t* b, uint8_t bLength) {
  const uint32_t common = CommonPrefix(a, aLength, b, bLength);
  if (common < aLength && common < bLength) return int{a[common]} - int{b[common]};
  return int{aLength} - int{bLength};
}

// The same for keys held as a length byte followed by the bytes.
inline int CompareKeys(const uint8_t* a, const uint8_t* b) {
  return CompareKeys(a + 1, a[0], b + 1, b[0]);
}

// The first eight bytes of a key held as a length byte followed by the bytes, as one number
// whose first byte is the most significant, padded with zero bytes. Two keys whose prefixes
// differ order as their prefixes; equal prefixes leave the order to CompareKeys.
inline uint64_t KeyPrefix(const uint8_t* key) {
  uint64_t prefix = 0;
  const uint32_t n = key[0] < 8 ? key[0] : 8;
  for (uint32_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < n ? key[1 + i] : 0);
  return prefix;
}

}  // namespace tessel
