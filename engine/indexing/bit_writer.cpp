#include "indexing/bit_writer.h"

#include <bit>

#include "storage/file_class.h"

namespace tessel {

BitWriter::BitWriter(uint8_t* buffer, uint32_t capacity, FileClassT* spill)
    : buffer_(buffer), capacity_(capacity), spill_(spill) {}

void BitWriter::Reset(FileClassT* spill) {
  spill_ = spill;
  used_ = 0;
  spilled_ = 0;
  pending_ = 0;
  pendingBits_ = 0;
}

bool BitWriter::PutBits(uint32_t bits, int count) {
  const uint64_t mask = (uint64_t{1} << count) - 1;
  pending_ = pending_ << count | (bits & mask);
  pendingBits_ += count;
  while (pendingBits_ >= 8) {
    pendingBits_ -= 8;
    if (!PutByte(static_cast<uint8_t>(pending_ >> pendingBits_))) return false;
  }
  pending_ &= (uint64_t{1} << pendingBits_) - 1;
  return true;
}

bool BitWriter::PutGamma(uint32_t v) {
  if (v == 0) return false;
  const int digits = std::bit_width(v);
  return PutBits(0, digits - 1) && PutBits(v, digits);
}

bool BitWriter::PutDelta(uint32_t v) {
  if (v == 0) return false;
  const int digits = std::bit_width(v);
  return PutGamma(static_cast<uint32_t>(digits)) && PutBits(v, digits - 1);
}

bool BitWriter::Finish() { return pendingBits_ == 0 || PutBits(0, 8 - pendingBits_); }

bool BitWriter::WriteOut() {
  if (used_ == 0) return true;
  if (spill_ == nullptr || !spill_->Write(buffer_, used_)) return false;
  spilled_ += used_;
  used_ = 0;
  return true;
}

// A full buffer goes out before the byte that no longer fits, so the buffer always holds the
// most recent bytes: a stream that never spilled is still whole in it.
bool BitWriter::PutByte(uint8_t byte) {
  if (used_ == capacity_ && !WriteOut()) return false;
  buffer_[used_++] = byte;
  return true;
}

uint32_t BitWriter::GammaLength(uint32_t v) { return 2 * std::bit_width(v) - 1; }

uint32_t BitWriter::DeltaLength(uint32_t v) {
  const uint32_t digits = std::bit_width(v);
  return GammaLength(digits) + digits - 1;
}

}  // namespace tessel
