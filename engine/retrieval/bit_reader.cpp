/*
 * Refills the bit buffer and finishes the reads that the inline paths cannot, such as codes that
 * straddle two fills of the byte buffer. Bytes go from the file to the byte buffer in Refill(),
 * then to the bit buffer in TopUp(), and Ensure() alternates the two until enough bits are there.
 * Whatever moves or empties the buffers also adjusts origin_, so that BitsRead() stays exact.
 */
#include "retrieval/bit_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {

void BitReader::AttachMemory(const uint8_t* data, uint32_t length) {
  *this = BitReader();
  data_ = data;
  filled_ = length;
}

void BitReader::AttachFile(FileClassT* file, uint8_t* buffer, uint32_t capacity, uint32_t position,
                           uint32_t end) {
  const bool reuse = file == file_ && buffer == buffer_ && position >= fillPosition_ &&
                     position - fillPosition_ < filled_ && position < end;
  bits_ = 0;
  count_ = 0;
  failure_ = 0;
  file_ = file;
  data_ = buffer_ = buffer;
  capacity_ = capacity;
  end_ = end;
  if (reuse) {
    next_ = position - fillPosition_;
    // Wraps below zero on purpose, as BitsRead() adds the same amount back. Attaching at 1200 over
    // a fill from 1000 gives next_ 200 and origin_ -1600, so the count starts at 0.
    origin_ = 0 - uint64_t{8} * next_;
    // Bytes of the old fill beyond the new end are not part of this data.
    filled_ = std::min(filled_, end - fillPosition_);
  } else {
    // An empty fill at position: the file is left alone until a read needs bytes, and Refill()
    // then starts at fillPosition_ + 0.
    fillPosition_ = position;
    filled_ = 0;
    next_ = 0;
    origin_ = 0;
  }
}

int BitReader::ReadBitsSlowly(uint32_t count, uint32_t* value) {
  // count is at least 1 here, because ReadBits() handles 0 itself, so the shift below stays under
  // 64.
  if (!Ensure(count)) return 0;
  *value = static_cast<uint32_t>(bits_ >> (64 - count));
  Consume(count);
  return 1;
}

int BitReader::ReadGammaSlowly(uint32_t* value) {
  // Most codes fit once the bit buffer is topped up from the byte buffer; after the top-up
  // this branch is not taken again.
  if (failure_ == 0 && count_ <= 55 && next_ < filled_) {
    TopUp();
    if (ReadGamma(value)) return 1;
  }
  uint32_t zeros;
  // The one bit that ends the zeros is the value's leading digit.
  return ReadZeros(&zeros) && ReadBits(zeros + 1, value);
}

int BitReader::ReadDeltaSlowly(uint32_t* value) {
  uint32_t digits;
  if (!ReadGamma(&digits)) return 0;
  if (digits > kLongestCode) return Fail(IX_ERR_COMPRESSION);
  uint32_t low;
  // digits is at least 1, as a gamma value includes its leading one. For the value 10, digits is 4
  // and low is 2, giving 8 | 2.
  if (!ReadBits(digits - 1, &low)) return 0;
  *value = (1u << (digits - 1)) | low;
  return 1;
}

int BitReader::SkipBits(uint32_t count) {
  if (failure_) return 0;
  if (count <= count_) {
    Consume(count);
    return 1;
  }
  count -= count_;
  // SkipBytes() needs the bit buffer empty. Skipping 45 bits with 10 buffered leaves 35: four
  // whole bytes, then 3 bits read and dropped.
  Consume(count_);
  if (!SkipBytes(count / 8)) return 0;
  uint32_t rest;
  return ReadBits(count % 8, &rest);
}

int BitReader::Ensure(uint32_t count) {
  if (failure_) return 0;
  while (count_ < count) {
    if (next_ == filled_ && !Refill()) return 0;
    TopUp();
  }
  return 1;
}

void BitReader::TopUp() {
  Prime();
  while (count_ <= 55 && next_ < filled_) {
    // Places the byte right below the valid bits: with 13 of them, the shift is 43.
    bits_ |= static_cast<uint64_t>(data_[next_++]) << (56 - count_);
    count_ += 8;
  }
}

int BitReader::Refill() {
  if (file_ == nullptr) return Fail(IX_ERR_COMPRESSION);
  const uint32_t position = fillPosition_ + filled_;
  if (position >= end_) return Fail(IX_ERR_COMPRESSION);
  const uint32_t wanted = std::min(capacity_, end_ - position);
  if (!file_->Seek(position)) return Fail(IX_ERR_READ);
  const uint32_t got = file_->ReadItems(buffer_, 1, wanted);
  if (got == 0) return Fail(IX_ERR_READ);
  // Must come before next_ returns to 0, or BitsRead() would lose the bytes of the spent fill.
  origin_ += uint64_t{8} * next_;
  fillPosition_ = position;
  filled_ = got;
  next_ = 0;
  return 1;
}

int BitReader::ReadZeros(uint32_t* zeros) {
  uint32_t counted = 0;
  for (;;) {
    if (!Ensure(1)) return 0;
    // Bits below the valid ones are zero, so a nonzero buffer has the ending one among its valid
    // bits.
    if (bits_ != 0) {
      const uint32_t leading = static_cast<uint32_t>(std::countl_zero(bits_));
      counted += leading;
      if (counted >= kLongestCode) return Fail(IX_ERR_COMPRESSION);
      Consume(leading);
      *zeros = counted;
      return 1;
    }
    counted += count_;
    Consume(count_);
    if (counted >= kLongestCode) return Fail(IX_ERR_COMPRESSION);
  }
}

int BitReader::SkipBytes(uint64_t count) {
  const uint32_t buffered = filled_ - next_;
  if (count <= buffered) {
    next_ += static_cast<uint32_t>(count);
    return 1;
  }
  if (file_ == nullptr) return Fail(IX_ERR_COMPRESSION);
  // Summed in 64 bits so that a large count cannot wrap around and pass the check against end_.
  const uint64_t target = static_cast<uint64_t>(fillPosition_) + next_ + count;
  if (target > end_) return Fail(IX_ERR_COMPRESSION);
  // The skipped bytes are never read: the next refill starts at the target.
  origin_ += uint64_t{8} * (next_ + count);
  fillPosition_ = static_cast<uint32_t>(target);
  filled_ = 0;
  next_ = 0;
  return 1;
}

int BitReader::Fail(int32_t status) {
  if (failure_ == 0) failure_ = status;
  // Taken before the buffers are emptied; origin_ is then set so that BitsRead() still gives the
  // position of the failure.
  const uint64_t read = BitsRead();
  bits_ = 0;
  count_ = 0;
  // Nothing is moved into the bit buffer again.
  next_ = filled_;
  origin_ = read - uint64_t{8} * next_;
  return 0;
}

}  // namespace tessel
