#include "indexing/record_word_spill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel_test {
namespace {

using tessel::RecordWordSpillT;
using tessel::SquaredNormTerm;

// Spills of 100000 words, each spilled several times (as a record cut by many runs spills a
// word once per stretch it occurs in), enough to grow the spill's table several times and to
// fill more than one block: the sum counts each word once with all its occurrences, from the
// latest first occurrence back, and the spill is empty and usable again afterwards.
TEST(RecordWordSpill, HoldsEachWordOnceAndSumsInTheOrderOfFirstOccurrence) {
  constexpr uint32_t kWords = 100000;
  constexpr uint32_t kStretches = 6;
  RecordWordSpillT spill;
  std::vector<uint32_t> occurrences(kWords, 0);
  uint32_t order = 0;
  for (uint32_t stretch = 0; stretch < kStretches; ++stretch) {
    for (uint32_t i = 0; i < kWords; ++i) {
      const uint32_t word = (i * 7919 + stretch * 104729) % kWords;
      if ((word + stretch) % 3 == 0) continue;
      const std::string key = std::string(1, static_cast<char>(6)) + "w" +
                              std::to_string(100000 + word).substr(1);
      const uint32_t count = 1 + (word + stretch) % 5;
      ASSERT_EQ(spill.Add(reinterpret_cast<const uint8_t*>(key.data()), count, order++), 1);
      occurrences[word] += count;
    }
  }
  // The words in the order of their first occurrence, as the spill saw them.
  std::vector<uint32_t> firstSeen;
  std::vector<bool> seen(kWords, false);
  for (uint32_t stretch = 0; stretch < kStretches; ++stretch) {
    for (uint32_t i = 0; i < kWords; ++i) {
      const uint32_t word = (i * 7919 + stretch * 104729) % kWords;
      if ((word + stretch) % 3 == 0 || seen[word]) continue;
      seen[word] = true;
      firstSeen.push_back(word);
    }
  }
  float expected = 0.0f;
  for (auto w = firstSeen.rbegin(); w != firstSeen.rend(); ++w) {
    expected += SquaredNormTerm(occurrences[*w]);
  }
  float sum = -1.0f;
  ASSERT_EQ(spill.SumOfSquares(&sum), 1);
  EXPECT_EQ(sum, expected);
  EXPECT_TRUE(spill.IsEmpty());
  const uint8_t key[] = {1, 'a'};
  ASSERT_EQ(spill.Add(key, 3, 0), 1);
  ASSERT_EQ(spill.SumOfSquares(&sum), 1);
  EXPECT_EQ(sum, SquaredNormTerm(3));
}

}  // namespace
}  // namespace tessel_test
