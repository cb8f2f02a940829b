#include "text_generator.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <unordered_set>

namespace tessel {

namespace {

// English-like spelling: syllables of an onset, a vowel and now and then a coda. Common
// pieces are listed more than once so that they come up more often.
constexpr const char* kOnsets[] = {"",  "",   "",   "b",  "c",  "d",  "d",  "f",  "g",  "h",
                                   "h", "j",  "k",  "l",  "l",  "m",  "m",  "n",  "n",  "p",
                                   "p", "r",  "r",  "s",  "s",  "t",  "t",  "t",  "v",  "w",
                                   "y", "z",  "bl", "br", "ch", "cl", "cr", "dr", "fl", "fr",
                                   "gl", "gr", "pl", "pr", "sc", "sh", "sl", "sp", "st", "str",
                                   "th", "th", "tr", "wh"};
constexpr const char* kVowels[] = {"a",  "a",  "e",  "e",  "e",  "i",  "i",  "o",  "o",
                                   "u",  "ea", "ee", "ai", "ou", "io", "oo", "ie", "y"};
constexpr const char* kCodas[] = {"n", "r", "s", "t", "l", "d", "m", "ng", "nd", "st",
                                  "ck", "rt", "nt", "ll", "ss", "th", "ght", "x"};

// Zipf-Mandelbrot weights 1 / (rank + kRankShift)^kZipfExponent: the shift flattens the head a
// little, as in real text, where the most frequent word has about 6 % of all tokens.
constexpr double kZipfExponent = 1.0;
constexpr double kRankShift = 0.6;

// Word lengths grow with the logarithm L of the rank, as 2 + 0.25 L + 0.03 L^2: under 3
// letters for the ten commonest words, about 5 at rank 1000, 8 for the rarest, so tokens
// average under 5 letters and dictionary words about 8. The lengths are spread by a normal
// deviation that also grows with the rank (the commonest words are all short) and cut to
// 1..kLongestWord.
constexpr double kLengthBase = 2.0;
constexpr double kLengthPerLogRank = 0.25;
constexpr double kLengthPerSquaredLogRank = 0.03;
constexpr double kSpreadBase = 0.5;
constexpr double kSpreadPerLogRank = 0.1;
// A length whose words are all taken is raised by one after this many collisions (never
// beyond kLongestWord, where collisions are too rare to matter).
constexpr int kSpellingAttempts = 64;

constexpr uint32_t kLineWidth = 72;
constexpr uint32_t kShortestParagraph = 350;
constexpr uint32_t kParagraphSpread = 301;  // targets 350..650 bytes, 500 on average

}  // namespace

TextGenerator::TextGenerator(uint64_t seed) : random_(seed) {
  BuildVocabulary();
  BuildZipfTable();
}

void TextGenerator::BuildVocabulary() {
  std::unordered_set<std::string> taken;
  words_.reserve(kVocabularySize);
  for (uint32_t rank = 0; rank < kVocabularySize; ++rank) {
    uint32_t length = LengthForRank(rank);
    for (int attempt = 1;; ++attempt) {
      std::string word = SpellWord(length);
      if (taken.insert(word).second) {
        words_.push_back(std::move(word));
        break;
      }
      if (attempt % kSpellingAttempts == 0 && length < kLongestWord) ++length;
    }
  }
}

uint32_t TextGenerator::LengthForRank(uint32_t rank) {
  // Box-Muller; 1 - Uniform() keeps the logarithm finite.
  const double normal = std::sqrt(-2.0 * std::log(1.0 - random_.Uniform())) *
                        std::cos(2.0 * std::numbers::pi * random_.Uniform());
  const double logRank = std::log(rank + 1.0);
  const double mean =
      kLengthBase + kLengthPerLogRank * logRank + kLengthPerSquaredLogRank * logRank * logRank;
  const double spread = kSpreadBase + kSpreadPerLogRank * logRank;
  const long length = std::lround(mean + spread * normal);
  return static_cast<uint32_t>(std::clamp(length, 1L, static_cast<long>(kLongestWord)));
}

std::string TextGenerator::SpellWord(uint32_t length) {
  std::string word;
  while (word.size() < length) {
    word += kOnsets[random_.Below(std::size(kOnsets))];
    word += kVowels[random_.Below(std::size(kVowels))];
    if (random_.Below(10) < 4) word += kCodas[random_.Below(std::size(kCodas))];
  }
  word.resize(length);
  return word;
}

void TextGenerator::BuildZipfTable() {
  cumulative_.resize(words_.size());
  double sum = 0;
  for (size_t rank = 0; rank < words_.size(); ++rank) {
    sum += std::pow(rank + 1 + kRankShift, -kZipfExponent);
    cumulative_[rank] = sum;
  }
  for (double& c : cumulative_) c /= sum;
  cumulative_.back() = 1.0;
}

const std::string& TextGenerator::DrawWord() {
  const double u = random_.Uniform();
  const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
  return words_[std::min<size_t>(it - cumulative_.begin(), words_.size() - 1)];
}

void TextGenerator::AppendToken(std::string* text, uint32_t* column, const std::string& token) {
  if (*column > 0 && *column + 1 + token.size() > kLineWidth) {
    text->push_back('\n');
    *column = 0;
  } else if (*column > 0) {
    text->push_back(' ');
    ++*column;
  }
  text->append(token);
  *column += static_cast<uint32_t>(token.size());
}

// 4 to 27 words, 15 on average, the first one capitalised; a comma after about one word in
// fourteen; most sentences end with a full stop.
void TextGenerator::AppendSentence(std::string* text, uint32_t* column) {
  const uint32_t words = 4 + random_.Below(18) + random_.Below(6);
  std::string token;
  for (uint32_t i = 0; i < words; ++i) {
    token = DrawWord();
    if (i == 0) token[0] = static_cast<char>(token[0] - 'a' + 'A');
    if (i + 1 < words && random_.Below(14) == 0) token.push_back(',');
    if (i + 1 == words) {
      const uint32_t end = random_.Below(100);
      token.push_back(end < 88 ? '.' : end < 95 ? '?' : '!');
    }
    AppendToken(text, column, token);
  }
}

void TextGenerator::AppendParagraph(std::string* text) {
  const size_t start = text->size();
  const uint32_t target = kShortestParagraph + random_.Below(kParagraphSpread);
  uint32_t column = 0;
  while (text->size() - start < target) AppendSentence(text, &column);
  text->push_back('\n');
}

int TextGenerator::Write(std::FILE* stream, uint64_t bytes) {
  std::string paragraph;
  uint64_t written = 0;
  while (written < bytes) {
    paragraph.clear();
    if (written > 0) paragraph.push_back('\n');
    AppendParagraph(&paragraph);
    if (std::fwrite(paragraph.data(), 1, paragraph.size(), stream) != paragraph.size()) return 0;
    written += paragraph.size();
  }
  return std::fflush(stream) == 0;
}

}  // namespace tessel
