// BitWriter: writes Elias gamma and delta codes, most significant bit first, into a small
// byte buffer that spills to a FileClassT when full. Owned by the segment encoder; one per
// posting list or record table being written. Not thread-safe.
//
// GAMMA(v), for v >= 1 with b binary digits: b - 1 zero bits, then the b digits of v.
// DELTA(v): GAMMA(b), then the b - 1 digits of v below its leading 1.
#pragma once

#include <bit>
#include <cstdint>

namespace tessel {

class FileClassT;

class BitWriter {
 public:
  // A writer into buffer (REQUIRES: capacity >= 1). When the buffer is full, its bytes go to
  // spill; without a spill file a full buffer is a failure.
  BitWriter(uint8_t* buffer, uint32_t capacity, FileClassT* spill);

  // Starts a new stream at the start of the buffer, spilling to spill.
  void Reset(FileClassT* spill);

  // Appends the count low bits of bits, most significant first. REQUIRES: count <= 32.
  bool PutBits(uint32_t bits, int count) { return PutCode(bits, count); }
  // Appends the gamma code of v; false for v = 0, which has no code.
  bool PutGamma(uint32_t v) {
    if (v == 0) return false;
    const int digits = std::bit_width(v);
    if (digits > 28) return PutCode(0, digits - 1) && PutCode(v, digits);
    return PutCode(v, 2 * digits - 1);
  }
  // Appends the delta code of v; false for v = 0, which has no code. The code is one number:
  // the digit count b in gamma's length, followed by the b - 1 digits of v below its leading 1.
  bool PutDelta(uint32_t v) {
    if (v == 0) return false;
    const uint32_t digits = std::bit_width(v);
    const uint64_t below = v & ((uint64_t{1} << (digits - 1)) - 1);
    return PutCode(uint64_t{digits} << (digits - 1) | below, static_cast<int>(DeltaLength(v)));
  }
  // Pads the last byte with zero bits, so that the stream ends on a byte boundary, and puts
  // every byte still pending into the buffer.
  bool Finish();
  // Writes the bytes still held in the buffer to the spill file.
  bool WriteOut();

  // Bytes spilled or in the buffer: every byte of the stream once Finish has answered.
  uint32_t BytesWritten() const { return spilled_ + used_; }
  uint32_t SpilledBytes() const { return spilled_; }
  const uint8_t* Buffered() const { return buffer_; }
  uint32_t BufferedBytes() const { return used_; }

  // Lengths in bits of the codes of v >= 1.
  static uint32_t GammaLength(uint32_t v) { return 2 * std::bit_width(v) - 1; }
  static uint32_t DeltaLength(uint32_t v) {
    const uint32_t digits = std::bit_width(v);
    return GammaLength(digits) + digits - 1;
  }

 private:
  // Appends the count low bits of code, most significant first. REQUIRES: count <= 56, so
  // that the pending bits and the code fit in 64 bits (the longest delta code has 42). With a
  // spill file the whole bytes wait in pending_ until the next code would not fit, so that
  // most codes go without a byte loop; a failing spill is then reported by a later code or
  // by Finish. Without one, every whole byte goes to the buffer at once, so that the code
  // that overflows it fails.
  bool PutCode(uint64_t code, int count) {
    if (pendingBits_ + count > 64 && !PutWholeBytes()) return false;
    const uint64_t mask = (uint64_t{1} << count) - 1;
    pending_ = pending_ << count | (code & mask);
    pendingBits_ += count;
    return spill_ != nullptr || PutWholeBytes();
  }
  bool PutWholeBytes() {
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      if (!PutByte(static_cast<uint8_t>(pending_ >> pendingBits_))) return false;
    }
    pending_ &= (uint64_t{1} << pendingBits_) - 1;
    return true;
  }
  // A full buffer goes out before the byte that no longer fits, so the buffer always holds the
  // most recent bytes: a stream that never spilled is still whole in it.
  bool PutByte(uint8_t byte) {
    if (used_ == capacity_ && !WriteOut()) return false;
    buffer_[used_++] = byte;
    return true;
  }

  uint8_t* buffer_;
  uint32_t capacity_;
  FileClassT* spill_;
  uint32_t used_ = 0;     // bytes in the buffer
  uint32_t spilled_ = 0;  // bytes written to the spill file
  uint64_t pending_ = 0;  // the low pendingBits_ bits: bytes not yet in the buffer
  int pendingBits_ = 0;
};

}  // namespace tessel
