// tessel stem: the English stem of each word, as the engine's stemmer gives it.
#include <cstdio>
#include <string>

#include "command.h"
#include "tessel32.h"

namespace tessel {

const CommandHelp kStemHelp{
    "stem", "WORD...",
    "Print each word and its English stem, one pair a line.",
    "Words are stemmed as given; the stemmer expects lower-case letters.\n"};

namespace {

constexpr size_t kLongestWord = 255;

}  // namespace

int RunStem(const std::vector<std::string>& words) {
  const CommandLine line(words, {});
  if (auto stop = StopBeforeRunning(line, kStemHelp, 1, SIZE_MAX)) return *stop;
  for (const std::string& word : line.positional()) {
    if (word.size() > kLongestWord) return BadUsage(kStemHelp, "a word is longer than 255 bytes");
  }
  for (const std::string& word : line.positional()) {
    // The stemmer copies the word into the output and stems it there, so it needs its length.
    char stem[kLongestWord + 1] = {};
    ixStemEnglishWord(stem, word.c_str());
    std::printf("%s\t%s\n", word.c_str(), stem);
  }
  return kSuccess;
}

}  // namespace tessel
