/*
 * Ends a bit stream on a byte boundary and moves buffered bytes to the spill file.
 */
#include "indexing/bit_writer.h"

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

bool BitWriter::Finish() {
  // With 13 bits pending this adds 3; with 16 the outer remainder turns 8 into 0.
  const int padding = (8 - pendingBits_ % 8) % 8;
  return PutCode(0, padding) && PutWholeBytes();
}

bool BitWriter::WriteOut() {
  if (used_ == 0) return true;
  if (spill_ == nullptr || !spill_->Write(buffer_, used_)) return false;
  spilled_ += used_;
  used_ = 0;
  return true;
}

}  // namespace tessel
