// CheckBitReader: reads bits, fixed-width fields and Elias gamma and delta codes, most
// significant bit first, from a range of an IndexBytes, and refuses every read that would run
// past the range's end or give a value wider than 32 bits. Codes are taken from a 64-bit
// window, which the eight zero bytes after an IndexBytes' data make always loadable. One per
// posting list, entry value or record table being checked; cheap to copy.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tessel {

class CheckBitReader {
 public:
  // Reads the bytes [begin, end) of data, which must be followed by at least 8 readable bytes.
  // A begin beyond end (an offset read from a damaged file) leaves nothing to read.
  CheckBitReader(const uint8_t* data, uint64_t begin, uint64_t end)
      : data_(data), position_(std::min(begin, end) * 8), end_(end * 8) {}

  // Each read answers 1, or 0 with failure() saying why.
  bool Bit(uint32_t* value) { return Bits(1, value); }
  // A field of 1 to 32 bits.
  bool Bits(int count, uint32_t* value);
  bool Gamma(uint32_t* value);
  bool Delta(uint32_t* value);

  const char* failure() const { return failure_; }
  // Bits read from the range's first byte on.
  uint64_t position() const { return position_; }
  // The byte after the one holding the last bit read.
  uint64_t ByteEnd() const { return (position_ + 7) / 8; }
  // The bits from the position up to the next byte boundary are all zero.
  bool PaddingIsZero() const;
  // Fewer than 8 bits are left before the range's end, all of them zero.
  bool AtPaddedEnd() const { return end_ - position_ < 8 && PaddingIsZero(); }

 private:
  // The 64 bits from the position on.
  uint64_t Window() const;
  bool Take(int count, uint64_t window, uint32_t* value);

  const uint8_t* data_;
  uint64_t position_;
  uint64_t end_;
  const char* failure_ = "";
};

}  // namespace tessel
