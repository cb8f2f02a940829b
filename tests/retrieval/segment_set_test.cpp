#include "retrieval/segment_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/index_manager.h"
#include "retrieval/index_reader.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/query_workers.h"
#include "retrieval/read_ahead_vector.h"
#include "retrieval/uncompressed_query_vector.h"
#include "support/corpus.h"
#include "support/open_index.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::CorpusShape;
using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::Searching;
using tessel_test::WriteWholeFile;

constexpr uint32_t kSegments = 10;

// The segments a manager searches.
SegmentSetT* Segments(const Searching& search) {
  return static_cast<IndexManagerT*>(search.manager())->Segments();
}

// Everything a caller can read of a query's answer: its status, its counts and every hit.
struct Answer {
  int32_t status = IX_OK;
  uint32_t hits = 0;
  uint32_t records = 0;
  uint32_t positions = 0;
  std::vector<uint32_t> walk;  // record, word and weight of each hit in turn
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& answer, std::ostream* out) {
  *out << "status " << answer.status << ", " << answer.hits << " hits in " << answer.records
       << " records, " << answer.positions << " positions";
}

// The answer of query as the segments are evaluated now.
Answer AskAsSet(void* manager, const std::string& query) {
  std::vector<char> converted(4 * query.size() + 1);
  ixConvertQuery(query.c_str(), converted.data());
  Answer answer;
  void* vector = ixProcessQuery(manager, "|&!", converted.data(), &answer.status);
  if (vector == nullptr) return answer;
  int32_t status;
  ixNumHits(vector, &answer.hits, &answer.records, &answer.positions, &status);
  uint32_t record, word, weight;
  for (ixVectorCurrentHit(vector, &record, &word, &weight, &status); status == IX_OK;
       ixVectorNextHit(vector, &record, &word, &weight, &status)) {
    answer.walk.insert(answer.walk.end(), {record, word, weight});
  }
  ixDeleteResultVector(vector, &status);
  return answer;
}

Answer Ask(void* manager, const std::string& query, SegmentSetT::Threads threads) {
  SegmentSetT::SetThreadsForTesting(threads);
  Answer answer = AskAsSet(manager, query);
  SegmentSetT::SetThreadsForTesting(SegmentSetT::Threads::kWhereTheyPay);
  return answer;
}

// The corpus's words, most frequent first.
std::vector<std::string> WordsByFrequency(const Corpus& corpus) {
  std::vector<std::pair<uint32_t, std::string>> counted;
  for (const auto& [word, count] : tessel_test::Occurrences(corpus)) {
    counted.emplace_back(count, word);
  }
  std::sort(counted.rbegin(), counted.rend());
  std::vector<std::string> words;
  for (const auto& entry : counted) words.push_back(entry.second);
  return words;
}

// Queries of every operator over frequent and rare words, and wildcards.
std::vector<std::string> Queries(const std::vector<std::string>& words, uint32_t count) {
  std::mt19937 random(7);
  // Mostly the frequent words, whose lists are long, now and then a rare one.
  const auto word = [&] {
    const size_t range = random() % 4 == 0 ? words.size() : std::min<size_t>(words.size(), 20);
    return words[random() % range];
  };
  const char* forms[] = {"%", "% & %", "% | %", "% ! %", "\"% %\"", "\"% % %\"", "% & % & %",
                         "(% | %) ! %", "%*"};
  std::vector<std::string> queries;
  for (uint32_t q = 0; q < count; ++q) {
    std::string query;
    for (const char* c = forms[q % std::size(forms)]; *c != '\0'; ++c) {
      if (*c != '%') {
        query += *c;
      } else if (c[1] == '*') {
        query += word().substr(0, 2);
      } else {
        query += word();
      }
    }
    queries.push_back(query);
  }
  return queries;
}

class SegmentThreads : public testing::TestWithParam<int32_t> {
 protected:
  static Corpus MakeCorpus() {
    CorpusShape shape;
    shape.records = 2000;
    shape.vocabulary = 400;
    return tessel_test::GenerateCorpus(23, shape);
  }
  void SetUp() override {
    corpus_ = MakeCorpus();
    path_ = dir_.File("doc.ix");
    BuildOptions options;
    options.mode = GetParam();
    options.sessions = kSegments;
    ASSERT_EQ(BuildIndex(path_, corpus_, options), IX_OK);
  }
  void TearDown() override {
    UncompressedQueryVectorT::SetResultWindowForTesting(0);
    ReadAheadVectorT::SetLeastEntriesForTesting(0);
    QueryMemoryBudgetT::SetBytesForTesting(0);
  }

  Corpus corpus_;
  ScratchDir dir_;
  std::string path_;
};

// With small windows the segments' results spill to overflow files of their own, made and
// read on several threads at once; with short lists read ahead, the workers' set operations
// start threads of their own.
TEST_P(SegmentThreads, AnswersAreTheSameWithAndWithoutThreads) {
  struct Case {
    uint32_t windowBytes;    // 0: the engine's own
    uint32_t aheadEntries;  // the lists read ahead are this long; 0: the engine's own length
  };
  const std::vector<std::string> queries = Queries(WordsByFrequency(corpus_), 180);
  for (const Case& c : {Case{0, 0}, Case{4096, 0}, Case{0, 64}}) {
    UncompressedQueryVectorT::SetResultWindowForTesting(c.windowBytes);
    ReadAheadVectorT::SetLeastEntriesForTesting(c.aheadEntries);
    Searching search(path_);
    ASSERT_EQ(search.status(), IX_OK);
    ASSERT_EQ(Segments(search)->Readers().size(), kSegments);
    for (const std::string& query : queries) {
      SCOPED_TRACE(testing::Message() << query << ", window " << c.windowBytes
                                      << ", read ahead from " << c.aheadEntries);
      const Answer alone = Ask(search.manager(), query, SegmentSetT::Threads::kNone);
      ASSERT_EQ(alone.status, IX_OK);
      EXPECT_EQ(Ask(search.manager(), query, SegmentSetT::Threads::kAlways), alone);
      EXPECT_EQ(Ask(search.manager(), query, SegmentSetT::Threads::kWhereTheyPay), alone);
    }
  }
}

// Managers that query on several threads at once share the process's workers: a query that
// finds them busy evaluates its segments in turn, with the same answers.
TEST_P(SegmentThreads, QueriesOnSeveralThreadsAtOnce) {
  const std::vector<std::string> queries = Queries(WordsByFrequency(corpus_), 60);
  std::vector<Answer> alone;
  {
    Searching search(path_);
    ASSERT_EQ(search.status(), IX_OK);
    for (const std::string& query : queries) {
      alone.push_back(Ask(search.manager(), query, SegmentSetT::Threads::kNone));
    }
  }
  SegmentSetT::SetThreadsForTesting(SegmentSetT::Threads::kAlways);
  std::atomic<uint32_t> differing{0};
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 3; ++caller) {
    callers.emplace_back([&] {
      Searching search(path_);
      for (int round = 0; round < 3; ++round) {
        for (size_t q = 0; q < queries.size(); ++q) {
          if (!(AskAsSet(search.manager(), queries[q]) == alone[q])) ++differing;
        }
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  SegmentSetT::SetThreadsForTesting(SegmentSetT::Threads::kWhereTheyPay);
  EXPECT_EQ(differing, 0u);
}

// Segment results held together take more of the budget than one at a time: a budget that
// one segment after another fits in answers as that does with threads too.
TEST_P(SegmentThreads, BudgetsAnswerAsOneSegmentAfterAnother) {
  const std::string query = WordsByFrequency(corpus_).front();
  Searching search(path_);
  ASSERT_EQ(search.status(), IX_OK);
  std::set<int32_t> statuses;
  for (uint64_t budget = 8 << 10; budget <= (1 << 20); budget = budget * 21 / 20) {
    SCOPED_TRACE(budget);
    QueryMemoryBudgetT::SetBytesForTesting(budget);
    const Answer alone = Ask(search.manager(), query, SegmentSetT::Threads::kNone);
    EXPECT_EQ(Ask(search.manager(), query, SegmentSetT::Threads::kAlways), alone);
    statuses.insert(alone.status);
  }
  // The budgets tried reach from too small to enough.
  EXPECT_EQ(statuses, (std::set<int32_t>{IX_ERR_MEMORY, IX_OK}));
}

INSTANTIATE_TEST_SUITE_P(Modes, SegmentThreads, testing::Values(RECORD_MODE, WORD_MODE, IDF_MODE));

// A damaged list in one segment fails the query with the status that segment gives when the
// segments are evaluated one after another; with several damaged, the first one's. Every
// record holds the word, so that each segment's list is long enough to lie in the file.
TEST(SegmentThreadsDamaged, ADamagedSegmentFailsTheQueryAsWithoutThreads) {
  const std::string word = "common";
  Corpus corpus(30000);
  for (size_t r = 0; r < corpus.size(); ++r) corpus[r] = {word, "w" + std::to_string(r % 97)};
  for (const int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    BuildOptions options;
    options.mode = mode;
    options.sessions = kSegments;
    ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
    std::vector<uint32_t> listOffsets;
    {
      Searching search(path);
      ASSERT_EQ(search.status(), IX_OK);
      for (const auto& reader : Segments(search)->Readers()) {
        uint8_t key[256] = {static_cast<uint8_t>(word.size())};
        std::copy(word.begin(), word.end(), key + 1);
        int32_t found;
        uint32_t records, hits;
        ASSERT_EQ(reader->FindTerm(key, &found, &records, &hits), IX_OK);
        ASSERT_TRUE(found && reader->CurrentTermInfo().inFile);
        listOffsets.push_back(reader->CurrentTermInfo().fileOffset);
      }
    }
    const std::string intact = ReadWholeFile(path);
    struct Damage {
      const char* name;
      std::vector<uint32_t> lists;  // the segments whose list is overwritten
      bool cut;                     // the file ends inside the last segment's list
    };
    const Damage damages[] = {
        {"a list in the 3rd segment", {2}, false},
        {"lists in the 3rd and 7th segments", {2, 6}, false},
        {"every list", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        {"a list in the 3rd segment, the file cut in the last", {2}, true},
        {"the file cut in the last segment's list", {}, true},
    };
    for (const Damage& damage : damages) {
      std::string bytes = intact;
      for (const uint32_t segment : damage.lists) {
        std::fill_n(bytes.begin() + listOffsets[segment], 24, '\xff');
      }
      if (damage.cut) bytes.resize(listOffsets.back() + 4);
      WriteWholeFile(path, bytes);
      Searching search(path);
      ASSERT_EQ(search.status(), IX_OK);
      for (const std::string& query :
           {word, word + " | w1*", "\"" + word + " w5\"", word + " ! w3"}) {
        SCOPED_TRACE(testing::Message() << query << ", mode " << mode << ", " << damage.name);
        const Answer alone = Ask(search.manager(), query, SegmentSetT::Threads::kNone);
        EXPECT_LT(alone.status, 0);
        EXPECT_EQ(Ask(search.manager(), query, SegmentSetT::Threads::kAlways), alone);
      }
    }
  }
}

// A run asked for while another thread's is under way is refused at once, running nothing.
TEST(QueryWorkers, RefuseARunWhileAnotherIsUnderWay) {
  QueryWorkersT pool(2);
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  bool first = false;
  std::thread holder([&] {
    first = pool.Run(3, [&](uint32_t task) {
      if (task == 0) {
        started = true;
        while (!release) std::this_thread::yield();
      }
    });
  });
  while (!started) std::this_thread::yield();
  std::atomic<bool> ran{false};
  EXPECT_FALSE(pool.Run(2, [&](uint32_t) { ran = true; }));
  release = true;
  holder.join();
  EXPECT_TRUE(first);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(pool.Run(2, [&](uint32_t) { ran = true; }));
  EXPECT_TRUE(ran);
}

// Every task of a run is run once, whatever the pool's size; a pool without workers runs them
// all on the caller.
TEST(QueryWorkers, RunEveryTaskOnce) {
  for (const uint32_t workers : {0u, 1u, 3u}) {
    QueryWorkersT pool(workers);
    for (const uint32_t count : {0u, 1u, 2u, 10u, 37u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << count << " tasks");
      std::vector<std::atomic<uint32_t>> runs(count);
      std::atomic<uint32_t> elsewhere{0};
      const std::thread::id caller = std::this_thread::get_id();
      pool.Run(count, [&](uint32_t task) {
        ++runs[task];
        if (std::this_thread::get_id() != caller) ++elsewhere;
      });
      for (const auto& run : runs) EXPECT_EQ(run, 1u);
      if (workers == 0) {
        EXPECT_EQ(elsewhere, 0u);
      }
      EXPECT_LE(pool.Threads(), workers);
    }
  }
}

// A worker charges the budget lent to it: what it takes is refused to the budget's own thread,
// and what it gives back is there again.
TEST(QueryMemoryBudget, AWorkerChargesTheBudgetLentToIt) {
  constexpr uint64_t kBudget = 64 * 1024;
  UncompressedQueryVectorT::SetResultWindowForTesting(0);
  QueryMemoryBudgetT budget(kBudget);
  int32_t status = IX_OK;
  std::unique_ptr<UncompressedQueryVectorT> taken;
  std::thread worker([&] {
    QueryMemoryBudgetT::Lent lent(&budget);
    taken = UncompressedQueryVectorT::CreateResult(&status);
    HitT hit;
    hit.word = 1;
    for (hit.record = 1; status == IX_OK; ++hit.record) status = taken->Append(hit);
  });
  worker.join();
  EXPECT_EQ(status, IX_ERR_MEMORY);
  auto refused = UncompressedQueryVectorT::CreateResult(&status);
  EXPECT_EQ(status, IX_ERR_MEMORY);
  taken.reset();
  auto allowed = UncompressedQueryVectorT::CreateResult(&status);
  EXPECT_EQ(status, IX_OK);
}

}  // namespace
}  // namespace tessel
