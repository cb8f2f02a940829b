// TextGenerator: English-like plain text for the benchmarks, decided entirely by the seed
// (it draws from its own random generator, not from the library's distributions). Its
// vocabulary of generated words has realistic lengths (frequent words are short, rare ones
// long) and words are drawn from it with Zipf frequencies, so an index built from the text
// has a realistic number of keys and spread of posting-list lengths. The text is sentences
// wrapped into lines of at most 72 characters and grouped into paragraphs of about 500
// bytes, with a blank line between paragraphs.
//
// Owns its vocabulary and its random generator; the benchmark drivers make one per text file,
// and the query benchmark one more for the vocabulary it draws queries from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "split_mix.h"

namespace tessel {

class TextGenerator {
 public:
  static constexpr uint64_t kDefaultSeed = 0x7E55E132B3C4D5E6ull;
  static constexpr uint32_t kVocabularySize = 50000;
  // No generated word is longer.
  static constexpr uint32_t kLongestWord = 18;

  explicit TextGenerator(uint64_t seed = kDefaultSeed);

  // Appends the next paragraph, its last line ended by a newline but without the blank line
  // that separates it from the next.
  void AppendParagraph(std::string* text);
  // Writes paragraphs separated by blank lines until at least bytes bytes are written;
  // 1, or 0 when the stream fails.
  int Write(std::FILE* stream, uint64_t bytes);

  // Words by rank: the word at index 0 is the most frequent one.
  const std::vector<std::string>& Vocabulary() const { return words_; }

 private:
  void BuildVocabulary();
  uint32_t LengthForRank(uint32_t rank);
  std::string SpellWord(uint32_t length);
  void BuildZipfTable();
  const std::string& DrawWord();

  void AppendSentence(std::string* text, uint32_t* column);
  void AppendToken(std::string* text, uint32_t* column, const std::string& token);

  SplitMix random_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;  // cumulative Zipf weight of ranks 0..i, last one 1
};

}  // namespace tessel
