#include "dictionary/wildcard_pattern.h"

namespace tessel {

void WildcardPatternT::Compile(const uint8_t* term, uint8_t length) {
  length_ = 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t kind = kLiteral;
    if (term[i] == '\\' && i + 1 < length) {
      ++i;
    } else if (term[i] == '*') {
      kind = kAnyRun;
    } else if (term[i] == '?') {
      kind = kAnyOne;
    }
    kinds_[length_] = kind;
    characters_[length_] = term[i];
    ++length_;
  }
  prefixLength_ = ComputePrefixLength();
}

uint32_t WildcardPatternT::ComputePrefixLength() const {
  for (uint32_t position = 0; position < length_; ++position) {
    if (kinds_[position] == kAnyRun) return position;
    if (kinds_[position] == kAnyOne) return position > 0 ? position - 1 : 0;
  }
  return 0;
}

// Greedy matching that remembers only the last `*` met: when a later position fails, that
// star takes one more key byte and matching resumes after it. Earlier stars never need to
// give anything back, so the walk takes at most pattern length times key length steps.
int WildcardPatternT::Match(const uint8_t* key, uint32_t length) const {
  uint32_t position = 0;
  uint32_t at = 0;
  bool starMet = false;
  uint32_t afterStar = 0;
  uint32_t starTakesUpTo = 0;
  while (at < length) {
    if (position < length_ && kinds_[position] == kAnyRun) {
      starMet = true;
      afterStar = ++position;
      starTakesUpTo = at;
    } else if (position < length_ &&
               (kinds_[position] == kAnyOne || characters_[position] == key[at])) {
      ++position;
      ++at;
    } else if (starMet) {
      position = afterStar;
      at = ++starTakesUpTo;
    } else {
      return 0;
    }
  }
  while (position < length_ && kinds_[position] == kAnyRun) ++position;
  return position == length_ ? 1 : 0;
}

}  // namespace tessel
