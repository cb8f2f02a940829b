// Tests of wildcard terms: how a term compiles (its literal prefix), which keys it matches,
// and the enumeration of matching keys over a dictionary's key operations, here a sorted list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/dictionary_functions.h"
#include "dictionary/wildcard_pattern.h"
#include "tessel32.h"

namespace tessel {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

WildcardPatternT Compiled(const std::string& term) {
  WildcardPatternT pattern;
  pattern.Compile(Bytes(term), static_cast<uint8_t>(term.size()));
  return pattern;
}

TEST(WildcardPattern, PrefixIsTheLiteralStartBeforeTheFirstWildcard) {
  struct Case {
    std::string term;
    std::string prefix;
    uint32_t length;  // pattern positions
  };
  const Case cases[] = {
      {"ab*", "ab", 3},
      {"a?c", "", 3},  // one less than the position of the ?
      {"ab?", "a", 3},
      {"?", "", 1},
      {"*", "", 1},
      {"a*b", "a", 3},
      {"a*b?", "a", 4},
      {"abc", "", 3},  // no wildcard: the whole dictionary is looked through
      {"\\*x", "", 2},  // a quoted star is no wildcard
      {"x\\?y*", "x?y", 4},
      {"\\\\*", "\\", 2},  // a doubled backslash is one literal backslash
      {"a\\", "", 2},  // a trailing backslash stands for itself
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const WildcardPatternT pattern = Compiled(c.term);
    EXPECT_EQ(pattern.Length(), c.length);
    ASSERT_EQ(pattern.PrefixLength(), c.prefix.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern.Characters()), c.prefix.size()),
              c.prefix);
  }
}

TEST(WildcardPattern, MatchesKeysWithStarsAnywhere) {
  struct Case {
    std::string term;
    std::vector<std::string> match;
    std::vector<std::string> miss;
  };
  const Case cases[] = {
      {"ab*", {"ab", "abc", "abzz"}, {"a", "b", "xab", "ba"}},
      {"a?c", {"abc", "axc", "a?c"}, {"ac", "abcd", "bbc", "abd"}},
      {"\\*x", {"*x"}, {"ax", "x", "*xx", "**x"}},
      {"*", {"", "a", "anything at all", std::string(255, '\xFF')}, {}},
      {"a*b", {"ab", "axb", "abb", "aXYZb", "abab"}, {"a", "abc", "ba", "b", "aba"}},
      {"a*b*c", {"abc", "aXbYc", "abcbc", "abbbc", "aabbcc"}, {"acb", "ab", "abcd", "bc"}},
      {"*a", {"a", "bca", "aaa"}, {"", "ab", "b"}},
      {"?", {"x", "?", "\x80"}, {"", "xy"}},
      {"*ab", {"ab", "aab", "abab"}, {"aba", "a", "b"}},
      {"a*a", {"aa", "aba", "aaa"}, {"a", "ab"}},
      {"*?*", {"x", "xyz"}, {""}},
      {"**", {"", "abc"}, {}},
      {"\\\\", {"\\"}, {"\\\\", ""}},
      {"abc", {"abc"}, {"ab", "abcd", "abd"}},
      {"\xC3\xA9*", {"\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, {"\xC3", "e"}},
      {"", {""}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const WildcardPatternT pattern = Compiled(c.term);
    for (const std::string& key : c.match) {
      EXPECT_EQ(pattern.Match(Bytes(key), static_cast<uint32_t>(key.size())), 1) << key;
    }
    for (const std::string& key : c.miss) {
      EXPECT_EQ(pattern.Match(Bytes(key), static_cast<uint32_t>(key.size())), 0) << key;
    }
  }
}

// Key operations over a sorted list of keys, counting the steps the enumeration takes.
class ListedKeys : public DictionaryFunctionsT {
 public:
  explicit ListedKeys(std::vector<std::string> keys) : keys_(std::move(keys)) {}

  void FindKey(const uint8_t* key, uint32_t length, int32_t* status) override {
    const std::string wanted(reinterpret_cast<const char*>(key), length);
    at_ = static_cast<size_t>(std::lower_bound(keys_.begin(), keys_.end(), wanted, Less) -
                              keys_.begin());
    *status = IX_OK;
  }
  void CurrentKey(uint8_t* key, uint32_t* length, int32_t* status) override {
    if (at_ >= keys_.size()) {
      *status = IX_NOT_FOUND;
      return;
    }
    CopyOut(key, length, status);
  }
  void NextKey(uint8_t* key, uint32_t* length, int32_t* status) override {
    ++steps_;
    if (steps_ == failAtStep_) {
      *status = IX_ERR_GENERAL;
      return;
    }
    if (at_ + 1 >= keys_.size()) {
      *status = IX_NOT_FOUND;
      return;
    }
    ++at_;
    CopyOut(key, length, status);
  }
  void PreviousKey(uint8_t* key, uint32_t* length, int32_t* status) override {
    if (at_ == 0 || at_ > keys_.size()) {
      *status = IX_NOT_FOUND;
      return;
    }
    --at_;
    CopyOut(key, length, status);
  }

  // Every match of term in order, with the final status (2, or a failure).
  std::vector<std::string> Matches(const std::string& term, int32_t* finalStatus) {
    CompilePattern(Bytes(term), static_cast<uint8_t>(term.size()));
    std::vector<std::string> found;
    uint8_t key[256];
    uint32_t length = 0;
    int32_t status = 0;
    for (FirstMatch(key, &length, &status); status == IX_FOUND;
         NextMatch(key, &length, &status)) {
      found.emplace_back(reinterpret_cast<const char*>(key), length);
    }
    *finalStatus = status;
    return found;
  }

  // The keys the enumeration looked at beyond the one it was first positioned on.
  uint32_t Steps() const { return steps_; }
  void FailAtStep(uint32_t step) { failAtStep_ = step; }

 private:
  static bool Less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  }
  void CopyOut(uint8_t* key, uint32_t* length, int32_t* status) {
    std::copy(keys_[at_].begin(), keys_[at_].end(), key);
    *length = static_cast<uint32_t>(keys_[at_].size());
    *status = IX_OK;
  }

  std::vector<std::string> keys_;
  size_t at_ = 0;
  uint32_t steps_ = 0;
  uint32_t failAtStep_ = 0;
};

const std::vector<std::string> kDictionary = {
    "*x",  "a",     "ab",  "aba",   "abc", "abzz", "ac",   "acb",  "axb",     "axc",
    "b",   "ba",    "bab", "bcab",  "cab", "xa",   "zab",  "zz",   "\x80" "a", "\xFF" "ab"};

TEST(WildcardEnumeration, YieldsEveryMatchingKeyInOrder) {
  struct Case {
    std::string term;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {"ab*", {"ab", "aba", "abc", "abzz"}},
      {"a?c", {"abc", "axc"}},
      {"\\*x", {"*x"}},
      {"*", kDictionary},
      {"a*b", {"ab", "acb", "axb"}},
      {"a*b*c", {"abc"}},
      {"*a", {"a", "aba", "ba", "xa", "\x80" "a"}},
      {"?", {"a", "b"}},
      {"*ab", {"ab", "bab", "bcab", "cab", "zab", "\xFF" "ab"}},
      {"ba?", {"bab"}},
      {"\xFF*", {"\xFF" "ab"}},
      {"zzz*", {}},  // after the last key
      {"q*", {}},  // between keys
      {"abq*", {}},
      {"abc", {"abc"}},  // no wildcard: one exact key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ListedKeys keys(kDictionary);
    int32_t status = 0;
    EXPECT_EQ(keys.Matches(c.term, &status), c.matches);
    EXPECT_EQ(status, IX_NOT_FOUND);
  }
}

TEST(WildcardEnumeration, StopsAtTheFirstKeyWithoutThePrefix) {
  struct Case {
    std::string term;
    uint32_t steps;
  };
  // ab* is positioned on ab and steps over aba, abc and abzz to ac; a*b over the a keys to
  // b; ba? (prefix b) over ba, bab and bcab to cab; zzz* is positioned on a key without zzz.
  const Case cases[] = {{"ab*", 4}, {"a*b", 9}, {"ba?", 4}, {"zzz*", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ListedKeys keys(kDictionary);
    int32_t status = 0;
    keys.Matches(c.term, &status);
    EXPECT_EQ(keys.Steps(), c.steps);
  }
}

TEST(WildcardEnumeration, PassesOnAFailureOfTheKeyOperations) {
  for (uint32_t failing : {1u, 2u, 5u}) {
    SCOPED_TRACE(failing);
    ListedKeys keys(kDictionary);
    keys.FailAtStep(failing);
    int32_t status = 0;
    const std::vector<std::string> found = keys.Matches("*", &status);
    EXPECT_EQ(status, IX_ERR_GENERAL);
    EXPECT_EQ(found.size(), failing);
  }
}

TEST(WildcardEnumeration, EmptyDictionaryHasNoMatch) {
  ListedKeys keys({});
  int32_t status = 0;
  EXPECT_TRUE(keys.Matches("*", &status).empty());
  EXPECT_EQ(status, IX_NOT_FOUND);
}

TEST(WildcardEnumeration, MatchPatternAnswersForTheCompiledTerm) {
  ListedKeys keys(kDictionary);
  const std::string term = "a*b";
  keys.CompilePattern(Bytes(term), static_cast<uint8_t>(term.size()));
  EXPECT_EQ(keys.MatchPattern(Bytes("axxb"), 4), 1);
  EXPECT_EQ(keys.MatchPattern(Bytes("abc"), 3), 0);
}

}  // namespace
}  // namespace tessel
