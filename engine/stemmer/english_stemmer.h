// EnglishStemmerT: reduces one lower-case English word to its stem in place, by suffix-stripping
// rule tables applied in a fixed order, each rule guarded by the measure of the stem that remains
// and an optional test on it. Owns nothing: it works on the caller's buffer and keeps only the
// word's current end, so StemEnglishWord makes one on the stack per call and any number of calls
// may run at once on different buffers. Called by ixStemEnglishWord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

// One row of a rule table; the tables themselves live beside the stemmer's code.
struct StemRule;
enum class StemTest : uint8_t;

// Copies word into output and stems the copy; word is left as it is. Returns 1 when the word was
// stemmed (also when no rule applied), or 0 when it holds a character other than A-Z and a-z:
// output then holds the copy with the letters before that character lowered, nothing stemmed.
// REQUIRES: output holds strlen(word) + 1 bytes and does not overlap word.
int32_t StemEnglishWord(char* output, const char* word);

class EnglishStemmerT {
 public:
  // REQUIRES: word is zero-terminated and holds only the letters a to z.
  explicit EnglishStemmerT(char* word);

  // Applies every rule table in order; the word stays zero-terminated at its new end. A stem is
  // never longer than the word was: the rules that add a letter follow the removal of ed or ing.
  void Stem();

 private:
  // Replaces the suffix of the first rule that applies; returns that rule's number, or 0 when
  // none applies. A rule whose suffix matches but whose condition fails leaves the next rules
  // their turn.
  int32_t ApplyTable(std::span<const StemRule> table);
  bool Applies(const StemRule& rule) const;

  // The tests below look at the first stemLength letters of the word: the stem that is left
  // once a rule's whole suffix is cut off.
  bool Passes(StemTest test, size_t stemLength) const;
  int32_t Measure(size_t stemLength) const;
  bool HasVowel(size_t stemLength) const;
  bool EndsCvc(size_t stemLength) const;

  char* word_;
  size_t end_;  // the word's length; the letter at end_ - 1 is the current last one
};

}  // namespace tessel
