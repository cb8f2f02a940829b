#include "bit_reader.h"

namespace tessel {

uint64_t CheckBitReader::Window() const {
  const uint8_t* at = data_ + position_ / 8;
  uint64_t window = 0;
  for (int i = 0; i < 8; ++i) window = window << 8 | at[i];
  const int shift = static_cast<int>(position_ % 8);
  if (shift != 0) window = window << shift | at[8] >> (8 - shift);
  return window;
}

bool CheckBitReader::Take(int count, uint64_t window, uint32_t* value) {
  if (position_ + static_cast<uint64_t>(count) > end_) {
    failure_ = "a code runs past the end of its data";
    return false;
  }
  position_ += static_cast<uint64_t>(count);
  *value = static_cast<uint32_t>(window >> (64 - count));
  return true;
}

bool CheckBitReader::Bits(int count, uint32_t* value) { return Take(count, Window(), value); }

// z zero bits, a one bit and z more bits: the value is the one bit followed by the z bits.
bool CheckBitReader::Gamma(uint32_t* value) {
  const uint64_t window = Window();
  const int zeros = std::countl_zero(window);
  if (zeros > 31) {
    failure_ = position_ + 64 > end_ ? "a code runs past the end of its data"
                                     : "a gamma code is longer than any 32-bit value";
    return false;
  }
  return Take(2 * zeros + 1, window, value);
}

// A length L coded as gamma, then L - 1 bits: the value is a one bit followed by them.
bool CheckBitReader::Delta(uint32_t* value) {
  const uint64_t window = Window();
  const int zeros = std::countl_zero(window);
  const int length_bits = 2 * zeros + 1;
  const uint64_t length = zeros > 5 ? 64 : window >> (64 - length_bits);
  if (length > 32) {
    failure_ = position_ + 64 > end_ ? "a code runs past the end of its data"
                                     : "a delta code is longer than any 32-bit value";
    return false;
  }
  const int count = length_bits + static_cast<int>(length) - 1;
  uint32_t code;
  if (!Take(count, window, &code)) return false;
  const uint32_t top = uint32_t{1} << (length - 1);
  *value = (code & (top - 1)) | top;
  return true;
}

bool CheckBitReader::PaddingIsZero() const {
  const int used = static_cast<int>(position_ % 8);
  return used == 0 || (data_[position_ / 8] & (0xFFu >> used)) == 0;
}

}  // namespace tessel
