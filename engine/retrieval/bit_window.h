// BitWindow: a BitReader's position lent out for decoding a whole group of codes from the
// bytes buffered ahead of it, with no refill and no failure bookkeeping per code.
// BitReader::Lend makes one when the bytes a group takes are likely buffered, and
// BitReader::TakeBack resumes from where it stopped. The group decoders of
// IndexDecompressorT hold one in registers for the length of a group.
//
// A read answers false when the buffered bytes run short or the code cannot be well formed
// (more than 32 binary digits, or a gamma code longer than the bits at hand); the caller then
// discards the window and decodes the group again through the BitReader, which refills or
// says what is wrong.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessel {

// Tops up a bit buffer of count valid bits (the top bits of bits) to 56 to 63 of them with one
// eight-byte load from data + next: the whole bytes that fit below the valid bits are taken,
// and next moves past them. The bits of the load below the new count are left in place.
// REQUIRES: eight bytes at data + next.
[[gnu::always_inline]] inline void LoadEightBytes(const uint8_t* data, uint32_t* next,
                                                  uint64_t* bits, uint32_t* count) {
  uint64_t word;
  std::memcpy(&word, data + *next, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  *bits |= word >> *count;
  *next += (63 - *count) / 8;
  // The same as adding the whole bytes taken.
  *count |= 56;
}

class BitWindow {
 public:
  BitWindow() = default;
  // Reads the bytes at data from next on, up to (not including) filled, the bit buffer
  // holding count bits from there.
  BitWindow(const uint8_t* data, uint32_t next, uint32_t filled, uint64_t bits, uint32_t count)
      : data_(data),
        next_(next),
        count_(count),
        last_(filled - 8),
        bits_(bits),
        opened_(uint64_t{8} * next - count) {}

  // Tops the window up to 56 bits or more with one eight-byte load: false when fewer than
  // eight bytes are left for it. The bits below the counted ones are the stream's next bits,
  // as the load puts them there again; they are cleared only when the window is taken back.
  [[gnu::always_inline]] bool Refill() {
    if (next_ > last_) return false;
    LoadEightBytes(data_, &next_, &bits_, &count_);
    return true;
  }

  // A read takes its code from the bits at hand, and refills first only when the code does
  // not fit in them: callers refill ahead of a few codes that usually fit together, so that
  // the load is seldom on the path from one code to the next.
  [[gnu::always_inline]] bool Bit(uint32_t* bit) {
    if (count_ == 0 && !Refill()) return false;
    *bit = static_cast<uint32_t>(bits_ >> 63);
    Consume(1);
    return true;
  }
  [[gnu::always_inline]] bool Gamma(uint32_t* value) {
    return GammaAtHand(value) || (Refill() && GammaAtHand(value));
  }
  // Gamma for values that are 1 most of the time (a single one bit), such as the number of a
  // word group's hits in a record.
  [[gnu::always_inline]] bool GammaMostlyOne(uint32_t* value) {
    if (count_ > 0 && (bits_ >> 63) != 0) {
      *value = 1;
      Consume(1);
      return true;
    }
    return Gamma(value);
  }
  [[gnu::always_inline]] bool Delta(uint32_t* value) {
    return DeltaAtHand(value) || (Refill() && DeltaAtHand(value));
  }

  // Passes over count bits: false when the eight bytes from the one they end in are not all
  // buffered. The window then holds 49 or more bits again.
  [[gnu::always_inline]] bool Skip(uint32_t count) {
    if (count <= count_) {
      Consume(count);
      return true;
    }
    const uint64_t position = uint64_t{8} * next_ - count_ + count;
    if (position / 8 > last_) return false;
    next_ = static_cast<uint32_t>(position / 8);
    bits_ = 0;
    count_ = 0;
    LoadEightBytes(data_, &next_, &bits_, &count_);
    Consume(static_cast<uint32_t>(position % 8));
    return true;
  }

  // Bits read since the window was lent.
  uint64_t BitsRead() const { return uint64_t{8} * next_ - count_ - opened_; }

 private:
  friend class BitReader;

  // Reads a code that lies whole in the counted bits; false for one that does not or that
  // cannot be well formed.
  [[gnu::always_inline]] bool GammaAtHand(uint32_t* value) {
    const uint32_t zeros = static_cast<uint32_t>(std::countl_zero(bits_));
    const uint32_t length = 2 * zeros + 1;
    if (zeros >= 32 || length > count_) return false;
    *value = static_cast<uint32_t>(bits_ >> (64 - length));
    Consume(length);
    return true;
  }
  [[gnu::always_inline]] bool DeltaAtHand(uint32_t* value) {
    const uint32_t zeros = static_cast<uint32_t>(std::countl_zero(bits_));
    // The gamma code of a digit count up to 32 has at most 5 zeros.
    if (zeros > 5) return false;
    const uint32_t digits = static_cast<uint32_t>(bits_ >> (63 - 2 * zeros));
    const uint32_t total = 2 * zeros + digits;
    if (digits > 32 || total > count_) return false;
    // The value's digits follow the gamma code's last bit, whose place takes the leading one.
    // The bits after the code are shifted up in two steps, the first one shared with the
    // value, so that the next code waits for one shift after the digit count.
    const uint64_t rest = bits_ << (2 * zeros);
    *value = static_cast<uint32_t>((rest | (uint64_t{1} << 63)) >> (64 - digits));
    bits_ = rest << digits;
    count_ -= total;
    return true;
  }
  [[gnu::always_inline]] void Consume(uint32_t count) {
    bits_ <<= count;
    count_ -= count;
  }

  const uint8_t* data_ = nullptr;
  uint32_t next_ = 0;
  uint32_t count_ = 0;
  // The last byte an eight-byte load may start at.
  uint32_t last_ = 0;
  uint64_t bits_ = 0;
  uint64_t opened_ = 0;
};

}  // namespace tessel
