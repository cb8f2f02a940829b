// The snippets search prints: hit words found by the indexer's word positions and marked,
// the text around the first hit on one line.
#include "snippet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using tessel::MakeSnippet;
using tessel::SnippetStyle;

struct SnippetCase {
  const char* name;
  std::string text;
  std::set<uint32_t> positions;
  std::string expected;
};

TEST(CliSnippet, MarksTheHitWordsAroundTheFirstHit) {
  const std::string filler(100, 'x');
  const SnippetCase cases[] = {
      {"positions count words from 1", "Alpha beta, gamma", {2}, "Alpha [beta], gamma"},
      {"every hit in view is marked", "one two one two", {1, 3}, "[one] two [one] two"},
      {"the delimiter is no word", "<REC>one two", {1}, "<REC>[one] two"},
      {"digits are word bytes", "rev 2b or not", {2, 3}, "rev [2b] [or] not"},
      {"line ends and tabs become single blanks", "\r\n\r\na\tb\r\nc", {3}, "a b [c]"},
      {"positions beyond the record are ignored", "just two", {5}, "just two"},
      {"no positions show the record's start", "  start here", {}, "start here"},
      {"a far hit is shown with the text before it cut",
       filler + " lead in words then target and the rest",
       {6},
       "..." + std::string(30, 'x') + " lead in words then [target] and the rest"},
      {"text past the width is cut", "hit " + filler + filler, {1},
       "[hit] " + filler + std::string(56, 'x') + "..."},
  };
  const SnippetStyle style{160, "[", "]"};
  for (const SnippetCase& c : cases) {
    EXPECT_EQ(MakeSnippet(c.text, c.positions, style), c.expected) << c.name;
  }
}

}  // namespace
