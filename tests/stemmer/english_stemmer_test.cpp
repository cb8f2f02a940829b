// The English stemmer: whole words through every table, a word for each rule that the whole
// words leave out, the treatment of the caller's buffers, and calls from several threads at once.
#include "stemmer/english_stemmer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tessel {
namespace {

struct StemCase {
  const char* word;
  const char* stem;
};

struct Stemmed {
  int32_t result;
  std::string output;
  bool operator==(const Stemmed&) const = default;
};

// Stems into a heap buffer of exactly the word's size, so that the sanitizer build reports any
// write past it.
Stemmed StemOf(const std::string& word) {
  std::vector<char> output(word.size() + 1, '#');
  const int32_t result = StemEnglishWord(output.data(), word.c_str());
  return {result, std::string(output.data())};
}

const StemCase kWholeWords[] = {
    {"caresses", "caress"},
    {"ponies", "poni"},
    {"ties", "ti"},
    {"caress", "caress"},
    {"cats", "cat"},
    {"feed", "fe"},
    {"agreed", "agre"},
    {"plastered", "plaster"},
    {"motoring", "motor"},
    {"sing", "sing"},
    {"hopping", "hop"},
    {"tanned", "tan"},
    {"falling", "fall"},
    {"hissing", "hiss"},
    {"fizzed", "fizz"},
    {"failing", "fail"},
    {"filing", "file"},
    {"sized", "size"},
    {"conflated", "conflat"},
    {"happy", "happi"},
    {"sky", "sky"},
    {"relational", "relat"},
    {"conditional", "condition"},
    {"digitizer", "digit"},
    {"hopefulness", "hopeful"},
    {"goodness", "good"},
    {"formative", "form"},
    {"triplicate", "triplic"},
    {"revival", "reviv"},
    {"allowance", "allow"},
    {"inference", "infer"},
    {"adjustment", "adjust"},
    {"adoption", "adopt"},
    {"adhesion", "adhesion"},
    {"probate", "probat"},
    {"rate", "rate"},
    {"cease", "ceas"},
    {"controll", "controll"},
    {"roll", "roll"},
    {"played", "plai"},
    {"play", "plai"},
    {"keyed", "kei"},
    {"key", "kei"},
    {"agreeing", "agre"},
    {"generalizations", "gener"},
    {"oscillators", "oscill"},
    {"uping", "up"},
};

// Each line names the rule that decides the stem; the final stem is what every later table
// makes of it.
const StemCase kRuleWords[] = {
    {"troubled", "troubl"},           // 109 gives trouble, 502 takes the e again
    {"rubbed", "rub"},                // 111
    {"padded", "pad"},                // 112
    {"stuffed", "stuf"},              // 113
    {"begged", "beg"},                // 114
    {"hummed", "hum"},                // 115
    {"stirred", "stir"},              // 118
    {"fitted", "fit"},                // 119
    {"awwed", "aw"},                  // 120
    {"faxxed", "fax"},                // 121
    {"styling", "style"},             // 122: y is the vowel of the cvc and of the measure
    {"yaping", "yape"},               // 122: a leading y is a consonant
    {"bat", "bat"},                   // no ed or ing removed, so 108 does not run
    {"hopp", "hopp"},                 // nor 117
    {"trying", "try"},                // 107: a y after the first letter is a vowel
    {"ying", "ying"},                 // 107: a leading y is not
    {"valenci", "valenc"},            // 205
    {"hesitanci", "hesit"},           // 206
    {"conformabli", "conform"},       // 208
    {"radicalli", "radic"},           // 209, then 305
    {"differentli", "differ"},        // 210
    {"vileli", "vile"},               // 211
    {"analogousli", "analog"},        // 213
    {"predication", "predic"},        // 215, then 301
    {"feudalism", "feudal"},          // 217
    {"decisiveness", "decis"},        // 218
    {"hopefulnesing", "hope"},        // 219, then 308
    {"callousness", "callous"},       // 220
    {"formaliti", "formal"},          // 221
    {"sensitiviti", "sensit"},        // 222
    {"sensibiliti", "sensibl"},       // 223
    {"electriciti", "electr"},        // 304
    {"electrical", "electr"},         // 305
    {"hopeful", "hope"},              // 308
    {"airliner", "airlin"},           // 405
    {"gyroscopic", "gyroscop"},       // 406
    {"adjustable", "adjust"},         // 407
    {"defensible", "defens"},         // 408
    {"irritant", "irrit"},            // 409
    {"agreement", "agreem"},          // 410 and 411 fail on their measure, 412 applies
    {"establishment", "establish"},   // 411
    {"dependent", "depend"},          // 412
    {"comprehension", "comprehens"},  // 423
    {"homologou", "homolog"},         // 415
    {"communism", "commun"},          // 416
    {"angulariti", "angular"},        // 418
    {"homologous", "homolog"},        // 419
    {"effective", "effect"},          // 420
    {"bowdlerize", "bowdler"},        // 421
    {"yttrate", "yttrate"},           // 501 fails: a leading y is a consonant, yttrat has measure 1
    {"overfill", "overfil"},          // 503
    {"s", ""},                        // 104 leaves an empty stem
    {"ies", "i"},
    {"ed", "ed"},
    {"ing", "ing"},
    {"e", "e"},
    {"y", "y"},
};

void ExpectStems(std::span<const StemCase> cases) {
  for (const StemCase& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(StemOf(c.word), (Stemmed{1, c.stem}));
  }
}

TEST(EnglishStemmer, StemsWholeWordsThroughAllTables) { ExpectStems(kWholeWords); }

TEST(EnglishStemmer, AppliesEachRule) { ExpectStems(kRuleWords); }

TEST(EnglishStemmer, LowersTheCopyAndStopsAtTheFirstNonLetter) {
  struct Case {
    const char* word;
    int32_t result;
    const char* output;
  };
  const Case cases[] = {
      {"HOPPING", 1, "hop"}, {"CaTs", 1, "cat"},    {"B2B", 0, "b2B"},
      {"CATS1", 0, "cats1"},  // nothing is stemmed once a non-letter is met
      {"Ab Cd", 0, "ab Cd"}, {"x-RAY", 0, "x-RAY"}, {"CAF\xC3\x89S", 0, "caf\xC3\x89S"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string original = c.word;
    std::vector<char> word(original.begin(), original.end());
    word.push_back('\0');
    std::vector<char> output(word.size(), '#');
    EXPECT_EQ(StemEnglishWord(output.data(), word.data()), c.result);
    EXPECT_STREQ(output.data(), c.output);
    EXPECT_EQ(std::string(word.data()), original);
  }
}

// The examples, each also capitalised, and every example's stem followed by every suffix the
// tables know, with a few words that hold a non-letter.
std::vector<std::string> ManyWords() {
  const char* const kSuffixes[] = {
      "",      "s",       "es",      "ies",     "sses",  "ss",      "ed",      "eed",   "ing",
      "y",     "ly",      "at",      "bl",      "iz",    "ational", "tional",  "enci",  "anci",
      "izer",  "abli",    "alli",    "entli",   "eli",   "ousli",   "ization", "ation", "ator",
      "alism", "iveness", "fulness", "ousness", "aliti", "iviti",   "biliti",  "icate", "ative",
      "alize", "iciti",   "ical",    "ful",     "ness",  "al",      "ance",    "ence",  "er",
      "ic",    "able",    "ible",    "ant",     "ement", "ment",    "ent",     "sion",  "tion",
      "ou",    "ism",     "ate",     "iti",     "ous",   "ive",     "ize",     "e",     "ll",
  };
  std::vector<std::string> words;
  using Table = std::span<const StemCase>;
  for (Table table : {Table(kWholeWords), Table(kRuleWords)}) {
    for (const StemCase& c : table) {
      std::string capitalised = c.word;
      capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
      words.insert(words.end(), {c.word, capitalised});
      for (const char* suffix : kSuffixes) words.push_back(std::string(c.stem) + suffix);
    }
  }
  words.insert(words.end(), {"B2B", "e-mail", "naïve", "x y", ""});
  return words;
}

std::vector<Stemmed> StemAll(const std::vector<std::string>& words) {
  std::vector<Stemmed> results;
  results.reserve(words.size());
  for (const std::string& word : words) results.push_back(StemOf(word));
  return results;
}

TEST(EnglishStemmer, ThreadsStemTheSameAsOneThread) {
  const std::vector<std::string> words = ManyWords();
  ASSERT_GT(words.size(), 5000u);
  const std::vector<Stemmed> expected = StemAll(words);

  constexpr int kThreads = 8;
  std::vector<std::vector<Stemmed>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&words, &results, t] { results[t] = StemAll(words); });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(results[t] == expected);
  }
}

}  // namespace
}  // namespace tessel
