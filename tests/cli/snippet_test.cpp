// The snippets search prints: hit words found by the indexer's word positions and marked,
// the text around the first hit on one line, cut at word boundaries, without the delimiter;
// and the positions of the query's words in a record of an index that keeps none.
#include "snippet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using tessel::MakeSnippet;
using tessel::PositionsOfWords;
using tessel::SnippetStyle;

// positions are word numbers counted from 1, not byte offsets; expected shows the marks as square
// brackets.
struct SnippetCase {
  const char* name;
  std::string text;
  std::set<uint32_t> positions;
  std::string expected;
};

TEST(CliSnippet, MarksTheHitWordsAroundTheFirstHit) {
  const std::string filler(100, 'x');
  std::string alphas, more_alphas;
  for (int i = 0; i < 40; ++i) alphas += "alpha ";
  for (int i = 0; i < 25; ++i) more_alphas += " alpha";
  // The last two cases pin the width of 160, which leaves out the marks. One alpha and 25 more
  // take 155 bytes, and another would make 161, so the cut falls before it. A word too long to fit
  // is cut inside: 4 bytes of "hit ", 100 and 56 make 160.
  const SnippetCase cases[] = {
      {"positions count words from 1", "Alpha beta, gamma", {2}, "Alpha [beta], gamma"},
      {"every hit in view is marked", "one two one two", {1, 3}, "[one] two [one] two"},
      {"the delimiter is no word and is left out", "<REC>one two", {1}, "[one] two"},
      {"a delimiter inside the record is a blank", "one<REC>two", {2}, "one [two]"},
      {"digits are word bytes", "rev 2b or not", {2, 3}, "rev [2b] [or] not"},
      {"line ends and tabs become single blanks", "\r\n\r\na\tb\r\nc", {3}, "a b [c]"},
      {"positions beyond the record are ignored", "just two", {5}, "just two"},
      {"no positions show the record's start", "  start here", {}, "start here"},
      {"a far hit is shown from the first whole word of the text before it",
       filler + " lead in words then target and the rest",
       {6},
       "...lead in words then [target] and the rest"},
      {"the text before a hit is cut at a word's start",
       "first " + std::string(40, 'y') + " cut here and then the hit target",
       {9},
       "...cut here and then the hit [target]"},
      {"the end is cut after a whole word", alphas, {1}, "[alpha]" + more_alphas + "..."},
      {"text past the width is cut", "hit " + filler + filler, {1},
       "[hit] " + filler + std::string(56, 'x') + "..."},
  };
  const SnippetStyle style{160, "[", "]"};
  for (const SnippetCase& c : cases) {
    EXPECT_EQ(MakeSnippet(c.text, c.positions, style), c.expected) << c.name;
  }
}

TEST(CliSnippet, FindsTheWantedWordsAsTheIndexerCountsThem) {
  // The test word is in lower case, as the words handed to it are.
  const auto lord = [](const std::string& word) { return word == "lord"; };
  const std::string record = "<REC>The LORD said, lord-ship; Lords and lord.";
  // The hyphen splits lord-ship into words 4 and 5, and Lords is word 6 but no match, so the last
  // lord is word 8.
  EXPECT_EQ(PositionsOfWords(record, lord), (std::set<uint32_t>{2, 4, 8}));
  const auto ete = [](const std::string& word) { return word == "\xc3\xa9t\xc3\xa9"; };
  // Capital letters beyond ASCII are folded too, so the first word matches, while the plural at
  // the end does not.
  EXPECT_EQ(PositionsOfWords("\xc3\x89T\xc3\x89 caf\xc3\xa9 \xc3\xa9t\xc3\xa9s", ete),
            (std::set<uint32_t>{1}));
  // Words are cut to 255 bytes before they are compared, and the long word still counts as one
  // position.
  const std::string long_word(300, 'a');
  const auto cut = [](const std::string& word) { return word == std::string(255, 'a'); };
  EXPECT_EQ(PositionsOfWords("x " + long_word, cut), (std::set<uint32_t>{2}));
}

}  // namespace
