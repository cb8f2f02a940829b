// QuerySampler: draws the query benchmark's queries, written in the user's query language,
// with a fixed seed. Terms come from bands of the text generator's vocabulary, whose words are
// ranked by frequency: frequent (ranks 0-99), medium (1000-4999) and rare (20000 to the end).
// Boolean operators and proximity combine two frequent terms; prefix wildcards take the first
// two or three letters of words drawn from the whole vocabulary; an inner wildcard replaces
// the middle letter of a medium word by ?; phrases of two and three words are adjacent words of
// one record of the text itself, so that every phrase has hits. Owns its random generator;
// query_bench makes one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "split_mix.h"

namespace tessel {

// One class of queries, measured together.
struct QueryClass {
  std::string name;
  // Phrases and proximity: they mean word positions and are run on WORD_MODE indexes only.
  bool needsPositions = false;
  std::vector<std::string> queries;
};

class QuerySampler {
 public:
  static constexpr uint64_t kDefaultSeed = 0x51A7E9C0FFEE1234ull;

  // REQUIRES: vocabulary holds words ranked by frequency, at least as many as the rare band
  // starts at, and outlives the sampler.
  explicit QuerySampler(const std::vector<std::string>& vocabulary,
                        uint64_t seed = kDefaultSeed);

  // perClass queries for every class, the phrases drawn from the text at textPath (a text the
  // vocabulary generated). 1, or 0 when the text cannot be read.
  int Draw(const std::string& textPath, uint32_t perClass, std::vector<QueryClass>* classes);

 private:
  // Ranks first .. end - 1 of the vocabulary.
  struct Band {
    uint32_t first;
    uint32_t end;
  };

  const std::string& WordIn(Band band);
  std::vector<std::string> Terms(Band band, uint32_t count);
  // "a op b" over two different frequent terms.
  std::vector<std::string> Pairs(const std::string& op, uint32_t count);
  std::vector<std::string> Prefixes(uint32_t letters, uint32_t count);
  std::vector<std::string> InnerWildcards(uint32_t count);
  // The slot of a reservoir of count samples that the seen-th candidate takes, or count
  // when it is passed over; every candidate ends up in the sample with equal chance.
  uint32_t ReservoirSlot(uint32_t count, uint32_t* seen);
  int SamplePhrases(const std::string& textPath, uint32_t count, std::vector<std::string>* pairs,
                    std::vector<std::string>* triples);

  const std::vector<std::string>& vocabulary_;
  SplitMix random_;
};

}  // namespace tessel
