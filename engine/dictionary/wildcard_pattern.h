// WildcardPatternT: a compiled wildcard term of a query. `*` matches any run of key bytes
// (also an empty one) wherever it stands, `?` matches exactly one byte, and a backslash makes
// the next character literal (a doubled backslash is one literal backslash). Every other
// character, bytes of 0x80 and above included, matches itself. Owned by DictionaryFunctionsT,
// which enumerates the dictionary keys that match it.
#pragma once

#include <cstdint>

namespace tessel {

class WildcardPatternT {
 public:
  // Reads the term once into pattern positions. A backslash that ends the term has nothing
  // to quote and stands for itself.
  void Compile(const uint8_t* term, uint8_t length);
  // 1 when the key's length bytes match the whole pattern, 0 otherwise.
  int Match(const uint8_t* key, uint32_t length) const;

  // The byte of every pattern position, escapes removed; the first PrefixLength() are literal.
  const uint8_t* Characters() const { return characters_; }
  // The number of those bytes that every matching key begins with: the positions before the
  // first wildcard when it is a `*`, one less when it is a `?`, and 0 without any wildcard,
  // so that such keys are looked for from the start of the dictionary.
  uint32_t PrefixLength() const { return prefixLength_; }
  uint32_t Length() const { return length_; }

 private:
  enum Kind : uint8_t { kLiteral, kAnyOne, kAnyRun };

  // The prefix rule above, applied to the compiled positions.
  uint32_t ComputePrefixLength() const;

  uint8_t kinds_[256] = {};
  uint8_t characters_[256] = {};
  uint32_t length_ = 0;
  uint32_t prefixLength_ = 0;
};

}  // namespace tessel
