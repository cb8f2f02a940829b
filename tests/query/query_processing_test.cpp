// ixProcessQuery over whole indexes: records numbered across segments, wildcard expansion,
// literal stars and the session it needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::ScratchDir;

using Hits = std::vector<std::pair<uint32_t, uint32_t>>;

struct WeightedHit {
  uint32_t record = 0;
  uint32_t word = 0;
  uint32_t weight = 0;
  bool operator==(const WeightedHit&) const = default;
};

class Search {
 public:
  Search(const std::string& path, const Corpus& corpus, int32_t mode, uint32_t sessions) {
    BuildOptions options;
    options.mode = mode;
    options.sessions = sessions;
    EXPECT_EQ(BuildIndex(path, corpus, options), IX_OK);
    manager_ = ixCreateIndexManager(&status_);
    ixOpenIndex(manager_, path.c_str(), &status_);
    ixStartRetrievalSession(manager_, &status_);
  }
  ~Search() {
    ixEndRetrievalSession(manager_, &status_);
    ixCloseIndex(manager_, &status_);
    ixDestroyIndexManager(manager_, &status_);
  }

  // Converts a user query as the reader application does and walks its result.
  Hits Run(const std::string& user, int32_t* status) {
    // A one-letter term such as k becomes 0x6b in hex form, four characters for one, which sets
    // the factor; the extra byte holds the terminating zero.
    std::vector<char> converted(4 * user.size() + 1);
    ixConvertQuery(user.c_str(), converted.data());
    return RunInternal(converted.data(), status);
  }
  Hits RunInternal(const char* query, int32_t* status) {
    Hits hits;
    for (const WeightedHit& hit : RunInternalWeighted(query, status)) {
      hits.emplace_back(hit.record, hit.word);
    }
    return hits;
  }
  std::vector<WeightedHit> RunWeighted(const std::string& user, int32_t* status) {
    std::vector<char> converted(4 * user.size() + 1);
    ixConvertQuery(user.c_str(), converted.data());
    return RunInternalWeighted(converted.data(), status);
  }
  std::vector<WeightedHit> RunInternalWeighted(const char* query, int32_t* status) {
    std::vector<WeightedHit> hits;
    void* vector = ixProcessQuery(manager_, "|&!", query, status);
    // No vector means no hits; the reason is left in status for the caller.
    if (vector == nullptr) return hits;
    WeightedHit hit;
    int32_t walk;
    // The first hit is read with ixVectorCurrentHit before ixVectorNextHit moves on. The walk has
    // its own status variable, because its closing value would otherwise overwrite the status of
    // the query.
    ixVectorCurrentHit(vector, &hit.record, &hit.word, &hit.weight, &walk);
    while (walk == IX_OK) {
      hits.push_back(hit);
      ixVectorNextHit(vector, &hit.record, &hit.word, &hit.weight, &walk);
    }
    ixDeleteResultVector(vector, &walk);
    return hits;
  }
  void* manager() const { return manager_; }

 private:
  void* manager_ = nullptr;
  int32_t status_ = 0;
};

TEST(QueryProcessing, RecordsAreNumberedAcrossSegments) {
  // Two sessions of 100 records each; the word occurs in record 3 of the second.
  Corpus corpus(200, {"filler"});
  // Index 102 is record 103, since records count from 1. The second session starts after record
  // 100, so its local record 3 must come back as 100 + 3; needle is the second word, hence {103,
  // 2}.
  corpus[102] = {"filler", "needle"};
  ScratchDir dir;
  Search search(dir.File("doc.ix"), corpus, WORD_MODE, 2);
  int32_t status = 0;
  EXPECT_EQ(search.Run("needle", &status), (Hits{{103, 2}}));
  EXPECT_EQ(status, IX_OK);
  EXPECT_EQ(search.Run("absent", &status), Hits{});
  EXPECT_EQ(status, IX_OK);
}

TEST(QueryProcessing, AWildcardOverManyKeysIsOneUnion) {
  Corpus corpus;
  for (int i = 0; i < 200; ++i) {
    corpus.push_back({std::string("k") + std::to_string(1000 + i), "k1000"});
  }
  ScratchDir dir;
  Search search(dir.File("doc.ix"), corpus, RECORD_MODE, 1);
  int32_t status = 0;
  // Matches the 200 keys k1000 to k1199. Records 2 to 200 hold k1000 besides their own key, so
  // simply joining the lists would report them twice.
  const Hits hits = search.Run("k1*", &status);
  EXPECT_EQ(status, IX_OK);
  ASSERT_EQ(hits.size(), 200u);
  for (uint32_t r = 0; r < 200; ++r) EXPECT_EQ(hits[r].first, r + 1);
  EXPECT_EQ(search.Run("k1* & k1000", &status).size(), 200u);
  EXPECT_EQ(search.Run("k11?? | k10?5", &status).size(), 100u + 10u);
}

// Records holding several matching keys: word lists keep every position once, in order;
// record lists keep a record once, with the weight of the first matching key in key order.
TEST(QueryProcessing, AWildcardKeepsEachPositionOnceAndTheFirstKeysWeight) {
  // Record 1 holds pa once, record 3 holds pb once and pc three times, record 4 holds pa twice.
  // The first key in order decides, so the IDF_MODE weights are 1, 1 and 2; the three pc do not
  // count.
  const Corpus corpus = {{"pb", "pa", "pb", "x"}, {"x"}, {"pc", "pc", "pc", "pb"}, {"pa", "pa"}};
  struct Case {
    int32_t mode;
    std::vector<WeightedHit> expected;
  };
  const Case cases[] = {
      {WORD_MODE, {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {3, 4, 1},
                   {4, 1, 1}, {4, 2, 1}}},
      {IDF_MODE, {{1, 1, 1}, {3, 1, 1}, {4, 1, 2}}},
      {RECORD_MODE, {{1, 1, 1}, {3, 1, 1}, {4, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (const uint32_t sessions : {1u, 2u}) {
      ScratchDir dir;
      Search search(dir.File("doc.ix"), corpus, c.mode, sessions);
      // Differs from IX_OK, so the check below also shows that the query wrote the status.
      int32_t status = -99;
      EXPECT_EQ(search.RunWeighted("p*", &status), c.expected);
      EXPECT_EQ(status, IX_OK);
    }
  }
}

TEST(QueryProcessing, AnEscapedStarIsALiteralCharacter) {
  const Corpus corpus = {{"a*b"}, {"axb"}, {"ab"}};
  ScratchDir dir;
  Search search(dir.File("doc.ix"), corpus, RECORD_MODE, 1);
  int32_t status = 0;
  EXPECT_EQ(search.Run("a\\*b", &status), (Hits{{1, 1}}));
  // The term of the line above in hex: 61 is a, 2A is the star, 62 is b. A star that arrives as
  // hex is a plain character.
  EXPECT_EQ(search.RunInternal("0x612A62", &status), (Hits{{1, 1}}));
  // A bare star also stands for no characters at all, so ab matches as well as axb.
  EXPECT_EQ(search.Run("a*b", &status), (Hits{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(QueryProcessing, NeedsARetrievalSession) {
  ScratchDir dir;
  Search search(dir.File("doc.ix"), {{"word"}}, RECORD_MODE, 1);
  int32_t status = 0;
  // The query must work while the session is on, so that the refusal below can only come from
  // ending it. 0x776f7264 is word in hex.
  EXPECT_EQ(search.Run("word", &status).size(), 1u);
  ixEndRetrievalSession(search.manager(), &status);
  EXPECT_EQ(ixProcessQuery(search.manager(), "|&!", "0x776f7264", &status), nullptr);
  EXPECT_EQ(status, IX_ERR_NOT_SEARCHING);
  EXPECT_EQ(ixProcessQuery(nullptr, "|&!", "0x776f7264", &status), nullptr);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
}

TEST(QueryProcessing, MalformedQueriesGiveTheirStatus) {
  ScratchDir dir;
  Search search(dir.File("doc.ix"), {{"cat", "dog"}, {"dog"}}, WORD_MODE, 1);
  struct Case {
    const char* query;
    int32_t status;
  };
  // The queries skip ixConvertQuery, so the parser sees them exactly as written. An open quote
  // gives two different statuses, depending on whether it holds two terms or one. 0x6 has an odd
  // number of digits, and - is not in the string |&! that Search passes.
  const Case cases[] = {
      {"", IX_ERR_QUERY},           {"(", IX_ERR_QUERY},        {"0x63 &", IX_ERR_QUERY},
      {"\"0x63 0x64", IX_ERR_RIGHT_QUOTE}, {"\"0x63", IX_ERR_OPERATOR_IN_QUOTE},
      {"0x6", IX_ERR_HEX_TERM},      {":5 0x63", IX_ERR_BAD_PARAMETER},
      {"0x63 - 0x64", IX_ERR_QUERY}, {"0x63 )", IX_ERR_QUERY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    int32_t status = 0;
    EXPECT_EQ(search.RunInternal(c.query, &status), Hits{});
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
