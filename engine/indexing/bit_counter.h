// BitCounter: counts the bits that codes would take in a BitWriter without writing them, so
// that a skip length can be written in front of the codes it lets a reader pass over. It has
// the BitWriter's Put operations, so one function template both counts and writes the same
// codes. Used by the posting list and record table encoders.
#pragma once

#include <cstdint>

#include "indexing/bit_writer.h"

namespace tessel {

class BitCounter {
 public:
  bool PutBits(uint32_t, int count) {
    bits_ += static_cast<uint32_t>(count);
    return true;
  }
  bool PutGamma(uint32_t v) {
    bits_ += BitWriter::GammaLength(v);
    return v != 0;
  }
  bool PutDelta(uint32_t v) {
    bits_ += BitWriter::DeltaLength(v);
    return v != 0;
  }
  uint32_t Bits() const { return bits_; }

 private:
  uint32_t bits_ = 0;
};

}  // namespace tessel
