// tessel stem: the English stem of each word, as the engine's stemmer gives it.
#include <cstdio>
#include <iostream>
#include <string>

#include "command.h"
#include "tessel32.h"

namespace tessel {

const CommandHelp kStemHelp{
    "stem", "[WORD...]",
    "Print each word and its English stem, one pair a line.",
    "Words are stemmed as given; the stemmer expects lower-case letters. Without WORD, the\n"
    "words are read from standard input, separated by blanks or line ends.\n"};

namespace {

constexpr size_t kLongestWord = 255;

void PrintStem(const std::string& word) {
  // The stemmer copies the word into the output and stems it there, so it needs its length.
  char stem[kLongestWord + 1] = {};
  ixStemEnglishWord(stem, word.c_str());
  std::printf("%s\t%s\n", word.c_str(), stem);
}

}  // namespace

int RunStem(const std::vector<std::string>& words) {
  const CommandLine line(words, {});
  if (auto stop = StopBeforeRunning(line, kStemHelp, 0, SIZE_MAX)) return *stop;
  for (const std::string& word : line.positional()) {
    if (word.size() > kLongestWord) return BadUsage(kStemHelp, "a word is longer than 255 bytes");
  }
  for (const std::string& word : line.positional()) PrintStem(word);
  if (!line.positional().empty()) return kSuccess;
  std::string word;
  while (std::cin >> word) {
    if (word.size() > kLongestWord) {
      return Failed(kStemHelp, "a word of standard input is longer than 255 bytes");
    }
    PrintStem(word);
  }
  return kSuccess;
}

}  // namespace tessel
