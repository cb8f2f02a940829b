// BitReader: reads bits, Elias gamma and delta codes, most significant bit first, from bytes in
// memory or from a file through a caller's buffer. Posting-list decoders and the dictionary
// entry decoder hold one each; it owns neither the bytes nor the file.
//
// Reading never goes past the data it was given: running out of bytes, a code of more than 32
// binary digits and a refill that delivers nothing are failures, after which Failure() says
// which (-35 corrupt data, -3 read failure) and every later read fails the same way.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "retrieval/bit_window.h"
#include "tessel32.h"

namespace tessel {

class FileClassT;

class BitReader {
 public:
  BitReader() = default;

  // Reads the length bytes at data, which stay the caller's and must outlive the reading.
  void AttachMemory(const uint8_t* data, uint32_t length);
  // Reads file from position up to (not including) end, through buffer, which holds capacity
  // bytes and stays the caller's. When the same file and buffer were attached before and
  // position lies among the bytes of the last refill, those bytes are used again without
  // touching the file. REQUIRES: capacity >= 8.
  void AttachFile(FileClassT* file, uint8_t* buffer, uint32_t capacity, uint32_t position,
                  uint32_t end);

  // Each read answers 1, or 0 on failure. The reads are inline: a code that lies whole in
  // the bit buffer is taken from it at once, anything else goes the slow way.
  int ReadBit(uint32_t* bit) { return ReadBits(1, bit); }
  // REQUIRES: count <= 32.
  int ReadBits(uint32_t count, uint32_t* value) {
    if (count > count_) Prime();
    if (count > count_) return ReadBitsSlowly(count, value);
    *value = count == 0 ? 0 : static_cast<uint32_t>(bits_ >> (64 - count));
    Consume(count);
    return 1;
  }
  int ReadGamma(uint32_t* value) {
    Prime();
    // Zeros, then the value's digits from its leading one on: 2 * zeros + 1 bits.
    const uint32_t zeros = static_cast<uint32_t>(std::countl_zero(bits_));
    const uint32_t length = 2 * zeros + 1;
    if (zeros >= kLongestCode || length > count_) return ReadGammaSlowly(value);
    *value = static_cast<uint32_t>(bits_ >> (64 - length));
    Consume(length);
    return 1;
  }
  // The gamma code of the value's number of digits, then its digits after the leading one.
  int ReadDelta(uint32_t* value) {
    Prime();
    const uint32_t zeros = static_cast<uint32_t>(std::countl_zero(bits_));
    if (zeros <= kLongestDigitsZeros) {
      const uint32_t digits = static_cast<uint32_t>(bits_ >> (63 - 2 * zeros));
      const uint32_t total = 2 * zeros + digits;
      if (digits <= kLongestCode && total <= count_) {
        // The value's digits follow the gamma code's last bit, whose place takes the leading
        // one; the bits after the code are shifted up in two steps, as in BitWindow.
        const uint64_t rest = bits_ << (2 * zeros);
        *value = static_cast<uint32_t>((rest | (uint64_t{1} << 63)) >> (64 - digits));
        bits_ = rest << digits;
        count_ -= total;
        return 1;
      }
    }
    return ReadDeltaSlowly(value);
  }
  // Lends the position to *window when the byte buffer holds the next bits bits and sixteen
  // bytes more, enough for the window to read codes of that length: 1, else 0 and the reader
  // is left as it was. REQUIRES: no read of the reader until TakeBack or another Lend.
  int Lend(uint32_t bits, BitWindow* window) {
    if (filled_ - next_ < bits / 8 + 16) return 0;
    *window = BitWindow(data_, next_, filled_, bits_, count_);
    return 1;
  }
  // Resumes after the bits window has read.
  void TakeBack(const BitWindow& window) {
    next_ = window.next_;
    count_ = window.count_;
    bits_ = window.bits_ & ~(~uint64_t{0} >> count_);
  }
  // Passes over count bits without decoding them; a file is seeked past whole buffers.
  int SkipBits(uint32_t count);

  // Bits consumed since the last attach.
  uint64_t BitsRead() const { return origin_ + uint64_t{8} * next_ - count_; }
  // 0 while nothing has failed, else the status code of the first failure.
  int32_t Failure() const { return failure_; }

 private:
  static constexpr uint32_t kLongestCode = 32;  // binary digits of the largest u32
  // The gamma code of a digit count up to 32 has at most 5 zeros.
  static constexpr uint32_t kLongestDigitsZeros = 5;

  int ReadBitsSlowly(uint32_t count, uint32_t* value);
  int ReadGammaSlowly(uint32_t* value);
  int ReadDeltaSlowly(uint32_t* value);
  // Fills the bit buffer to 56 bits or more with one eight-byte load when the byte buffer
  // holds eight bytes more; near its end, the slow reads top up byte by byte. Whether the load
  // adds bytes depends on the codes just read, so it is made without a branch: the whole
  // bytes that fit below the valid bits are taken, and what lies below them is cleared.
  void Prime() {
    if (filled_ - next_ < 8) return;
    LoadEightBytes(data_, &next_, &bits_, &count_);
    bits_ &= ~(~uint64_t{0} >> count_);
  }
  // Makes at least count bits (at most 56) available in the bit buffer.
  int Ensure(uint32_t count);
  // Moves bytes from the byte buffer into the bit buffer while both allow.
  void TopUp();
  // Loads the next bytes of the file into the byte buffer.
  int Refill();
  // Consumes the zero bits before the next one bit and counts them.
  int ReadZeros(uint32_t* zeros);
  void Consume(uint32_t count) {
    bits_ <<= count;
    count_ -= count;
  }
  // Passes over count whole bytes, the bit buffer being empty.
  int SkipBytes(uint64_t count);
  // Records the first failure and empties the bit and byte buffers, so that every later read
  // fails.
  int Fail(int32_t status);

  // The bit buffer: its count_ valid bits (at most 63) are the top bits of bits_; the rest
  // are zero.
  uint64_t bits_ = 0;
  uint32_t count_ = 0;
  // BitsRead() is origin_ plus the bits of the byte buffer's first next_ bytes less the count_
  // bits still in the bit buffer. Consuming bits changes only count_; origin_ moves when the
  // byte buffer is refilled, bytes are passed over or a failure empties the buffers.
  uint64_t origin_ = 0;
  int32_t failure_ = 0;

  // The byte buffer: filled_ bytes of data at data_, the next to move at next_.
  const uint8_t* data_ = nullptr;
  uint32_t filled_ = 0;
  uint32_t next_ = 0;

  // File-backed data: the buffer was filled from file position fillPosition_; the data ends
  // at end_.
  FileClassT* file_ = nullptr;
  uint8_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t fillPosition_ = 0;
  uint32_t end_ = 0;
};

}  // namespace tessel
