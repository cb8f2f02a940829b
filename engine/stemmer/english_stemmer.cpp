#include "stemmer/english_stemmer.h"

#include <cstring>
#include <string_view>

namespace tessel {

enum class StemTest : uint8_t { kNone, kHasVowel, kAddE, kRemoveE };

// A rule applies when the word ends with suffix and the stem left without it has a measure
// above minimum (-1: any stem) and passes test; the suffix is then replaced by replacement.
struct StemRule {
  int32_t number;
  std::string_view suffix;
  std::string_view replacement;
  int32_t minimum = -1;
  StemTest test = StemTest::kNone;
};

namespace {

constexpr int32_t kEdRule = 106;
constexpr int32_t kIngRule = 107;

constexpr StemRule kStep1a[] = {
    {101, "sses", "ss"},
    {102, "ies", "i"},
    {103, "ss", "ss"},
    {104, "s", ""},
};

constexpr StemRule kStep1b[] = {
    {105, "eed", "ee", 0},
    {kEdRule, "ed", "", -1, StemTest::kHasVowel},
    {kIngRule, "ing", "", -1, StemTest::kHasVowel},
};

// Tidies the stem that removing ed or ing left: restores a final e or undoubles a consonant
// (not l, s or z, which stay doubled).
constexpr StemRule kStep1b1[] = {
    {108, "at", "ate"}, {109, "bl", "ble"}, {110, "iz", "ize"},
    {111, "bb", "b"},   {112, "dd", "d"},   {113, "ff", "f"},
    {114, "gg", "g"},   {115, "mm", "m"},   {116, "nn", "n"},
    {117, "pp", "p"},   {118, "rr", "r"},   {119, "tt", "t"},
    {120, "ww", "w"},   {121, "xx", "x"},   {122, "", "e", -1, StemTest::kAddE},
};

constexpr StemRule kStep1c[] = {
    {123, "y", "i", -1, StemTest::kHasVowel},
};

// Rule 219 is written fulnes: a word ending in fulness keeps its ness until step 3 takes it.
constexpr StemRule kStep2[] = {
    {203, "ational", "ate", 0}, {204, "tional", "tion", 0}, {205, "enci", "ence", 0},
    {206, "anci", "ance", 0},   {207, "izer", "ize", 0},    {208, "abli", "able", 0},
    {209, "alli", "al", 0},     {210, "entli", "ent", 0},   {211, "eli", "e", 0},
    {213, "ousli", "ous", 0},   {214, "ization", "ize", 0}, {215, "ation", "ate", 0},
    {216, "ator", "ate", 0},    {217, "alism", "al", 0},    {218, "iveness", "ive", 0},
    {219, "fulnes", "ful", 0},  {220, "ousness", "ous", 0}, {221, "aliti", "al", 0},
    {222, "iviti", "ive", 0},   {223, "biliti", "ble", 0},
};

constexpr StemRule kStep3[] = {
    {301, "icate", "ic", 0}, {302, "ative", "", 0},  {303, "alize", "al", 0},
    {304, "iciti", "ic", 0}, {305, "ical", "ic", 0}, {308, "ful", "", 0},
    {309, "ness", "", 0},
};

// Sion and tion give back their s or t, but the measure is taken on the stem without them.
constexpr StemRule kStep4[] = {
    {401, "al", "", 1},    {402, "ance", "", 1}, {403, "ence", "", 1}, {405, "er", "", 1},
    {406, "ic", "", 1},    {407, "able", "", 1}, {408, "ible", "", 1}, {409, "ant", "", 1},
    {410, "ement", "", 1}, {411, "ment", "", 1}, {412, "ent", "", 1},  {423, "sion", "s", 1},
    {424, "tion", "t", 1}, {415, "ou", "", 1},   {416, "ism", "", 1},  {417, "ate", "", 1},
    {418, "iti", "", 1},   {419, "ous", "", 1},  {420, "ive", "", 1},  {421, "ize", "", 1},
};

constexpr StemRule kStep5a[] = {
    {501, "e", "", 1},
    {502, "e", "", -1, StemTest::kRemoveE},
};

constexpr StemRule kStep5b[] = {
    {503, "ll", "l", 1},
};

constexpr std::span<const StemRule> kStepsAfter1b[] = {kStep1c, kStep2,  kStep3,
                                                       kStep4,  kStep5a, kStep5b};

bool IsOneOf(char c, std::string_view letters) { return letters.find(c) != std::string_view::npos; }

bool IsAeiou(char c) { return IsOneOf(c, "aeiou"); }

// Lowers word up to its first character outside A-Z and a-z; 0 when there is one, and the
// characters from it on are left as they were.
int LowerLetters(char* word) {
  for (char* c = word; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z') {
      *c = static_cast<char>(*c - 'A' + 'a');
    } else if (*c < 'a' || *c > 'z') {
      return 0;
    }
  }
  return 1;
}

}  // namespace

int32_t StemEnglishWord(char* output, const char* word) {
  std::strcpy(output, word);
  if (!LowerLetters(output)) return 0;
  EnglishStemmerT(output).Stem();
  return 1;
}

EnglishStemmerT::EnglishStemmerT(char* word) : word_(word), end_(std::strlen(word)) {}

void EnglishStemmerT::Stem() {
  ApplyTable(kStep1a);
  const int32_t step1b = ApplyTable(kStep1b);
  // Only a stem that lost ed or ing may need its e back or a doubled consonant undone.
  if (step1b == kEdRule || step1b == kIngRule) ApplyTable(kStep1b1);
  for (std::span<const StemRule> table : kStepsAfter1b) ApplyTable(table);
}

int32_t EnglishStemmerT::ApplyTable(std::span<const StemRule> table) {
  for (const StemRule& rule : table) {
    if (!Applies(rule)) continue;
    const size_t stemLength = end_ - rule.suffix.size();
    rule.replacement.copy(word_ + stemLength, rule.replacement.size());
    end_ = stemLength + rule.replacement.size();
    word_[end_] = '\0';
    return rule.number;
  }
  return 0;
}

bool EnglishStemmerT::Applies(const StemRule& rule) const {
  if (!std::string_view(word_, end_).ends_with(rule.suffix)) return false;
  const size_t stemLength = end_ - rule.suffix.size();
  return Measure(stemLength) > rule.minimum && Passes(rule.test, stemLength);
}

bool EnglishStemmerT::Passes(StemTest test, size_t stemLength) const {
  switch (test) {
    case StemTest::kHasVowel:
      return HasVowel(stemLength);
    case StemTest::kAddE:
      return Measure(stemLength) == 1 && EndsCvc(stemLength);
    case StemTest::kRemoveE:
      return Measure(stemLength) == 1 && !EndsCvc(stemLength);
    case StemTest::kNone:
      break;
  }
  return true;
}

// The number of vowel runs that a consonant follows. A y is a vowel after a consonant and a
// consonant at the start or after a vowel.
int32_t EnglishStemmerT::Measure(size_t stemLength) const {
  int32_t measure = 0;
  bool previousIsVowel = false;
  for (size_t i = 0; i < stemLength; ++i) {
    const char c = word_[i];
    const bool isVowel = IsAeiou(c) || (c == 'y' && i > 0 && !previousIsVowel);
    if (previousIsVowel && !isVowel) ++measure;
    previousIsVowel = isVowel;
  }
  return measure;
}

// Unlike the measure, this test counts every y after the first letter as a vowel.
bool EnglishStemmerT::HasVowel(size_t stemLength) const {
  if (stemLength == 0) return false;
  if (IsAeiou(word_[0])) return true;
  return std::string_view(word_ + 1, stemLength - 1).find_first_of("aeiouy") !=
         std::string_view::npos;
}

// Consonant, vowel, consonant at the stem's end, where the last consonant is not w, x or y (the
// vowel may be a y, the first consonant may be one too).
bool EnglishStemmerT::EndsCvc(size_t stemLength) const {
  if (stemLength < 3) return false;
  const char* last = word_ + stemLength - 1;
  return !IsOneOf(last[0], "aeiouwxy") && IsOneOf(last[-1], "aeiouy") && !IsAeiou(last[-2]);
}

}  // namespace tessel
