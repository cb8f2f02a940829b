// BitString: bit strings written out by hand, digit by digit, for the decoder tests: the
// codes of known lists are spelled here independently of the engine's encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel_test {

class BitString {
 public:
  // Appends binary digits; spaces are ignored.
  BitString& Bits(const std::string& digits) {
    for (char c : digits) {
      if (c != ' ') digits_ += c;
    }
    return *this;
  }
  BitString& Gamma(uint32_t v) {
    const std::string binary = Binary(v);
    digits_ += std::string(binary.size() - 1, '0') + binary;
    return *this;
  }
  BitString& Delta(uint32_t v) {
    const std::string binary = Binary(v);
    Gamma(static_cast<uint32_t>(binary.size()));
    digits_ += binary.substr(1);
    return *this;
  }
  // The width low digits of v, most significant first.
  BitString& Field(uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) digits_ += static_cast<char>('0' + ((v >> i) & 1));
    return *this;
  }
  BitString& Append(const BitString& other) {
    digits_ += other.digits_;
    return *this;
  }

  uint32_t size() const { return static_cast<uint32_t>(digits_.size()); }
  // The bits, most significant first in every byte, the last byte completed with zeros.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes((digits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < digits_.size(); ++i) {
      if (digits_[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    return bytes;
  }

 private:
  static std::string Binary(uint32_t v) {
    std::string binary;
    for (; v != 0; v >>= 1) binary.insert(binary.begin(), static_cast<char>('0' + (v & 1)));
    return binary;
  }

  std::string digits_;
};

}  // namespace tessel_test
