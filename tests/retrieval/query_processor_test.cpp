#include "retrieval/query_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "list_support.h"
#include "retrieval/compressed_query_vector.h"
#include "retrieval/read_ahead_vector.h"
#include "retrieval/result_vector.h"
#include "retrieval/set_operations.h"
#include "retrieval/uncompressed_query_vector.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::EncodedLists;
using tessel_test::ScratchDir;

// The weight defaults to 1 so that tables can write just record and word. Equality includes the
// weight, so a comparison also shows which operand's copy of a hit was delivered.
struct Pos {
  uint32_t record;
  uint32_t word;
  uint32_t weight = 1;
  bool operator==(const Pos&) const = default;
};

// Found by gtest when a comparison fails; a weight of 1 is left out, so {2, 1, 7} prints as (2, 1
// w7) and {2, 1} as (2, 1).
std::ostream& operator<<(std::ostream& out, const Pos& p) {
  out << "(" << p.record << ", " << p.word;
  if (p.weight != 1) out << " w" << p.weight;
  return out << ")";
}

// Strict order by record, then word. Two hits at one position are not before each other whatever
// their weights, which is how Contents catches repeats.
bool Before(const Pos& a, const Pos& b) {
  return a.record < b.record || (a.record == b.record && a.word < b.word);
}

using Hits = std::vector<Pos>;

// A rewound result vector holding hits; a small window makes the operations read it back from
// its overflow file.
std::unique_ptr<QueryVectorBaseT> ResultOf(const Hits& hits, uint32_t windowBytes = 4096) {
  // A value that is not a success code, so the check below fails unless Create really writes the
  // status.
  int32_t status = -99;
  std::unique_ptr<UncompressedQueryVectorT> vector =
      UncompressedQueryVectorT::Create(windowBytes, &status);
  EXPECT_EQ(status, IX_OK);
  for (const Pos& p : hits) {
    HitT hit;
    hit.record = p.record;
    hit.word = p.word;
    hit.weight = p.weight;
    EXPECT_EQ(vector->Append(hit), IX_OK);
  }
  // Operations start from an operand's current hit, so the vector must stand on its first hit
  // before it is handed over.
  EXPECT_EQ(vector->Rewind(), IX_OK);
  return vector;
}

// Every hit of a result, checked to be ascending with no hit twice and to agree with the
// vector's counts.
Hits Contents(UncompressedQueryVectorT* result) {
  Hits hits;
  EXPECT_EQ(result->Rewind(), IX_OK);
  // An empty result has no current hit, so it must return before the loop, which reads first and
  // steps afterwards.
  if (result->Entries() == 0) return hits;
  int32_t status;
  // Rewind already stands on the first hit, so Next is called after each read. With two hits it
  // answers IX_OK once and then IX_END_OF_VECTOR.
  do {
    const HitT& hit = result->Current();
    hits.push_back({hit.record, hit.word, hit.weight});
    status = result->Next();
  } while (status == IX_OK);
  // The loop also leaves on an error status; this check tells that apart from a normal end.
  EXPECT_EQ(status, IX_END_OF_VECTOR);
  EXPECT_EQ(hits.size(), result->TotalHits());
  // Counts distinct records: hits (1, 1), (1, 2), (2, 3) must give a Records() of 2 beside a
  // TotalHits() of 3.
  std::set<uint32_t> records;
  for (size_t i = 0; i < hits.size(); ++i) {
    records.insert(hits[i].record);
    if (i > 0) {
      EXPECT_TRUE(Before(hits[i - 1], hits[i])) << "at " << hits[i];
    }
  }
  EXPECT_EQ(records.size(), result->Records());
  return hits;
}

using Operation =
    std::function<std::unique_ptr<UncompressedQueryVectorT>(QueryProcessorT&, int32_t*)>;

// These factories wrap a processor call in a closure, so that tables can hold operations as values
// and the parameter is bound before any processor exists.
Operation Or() {
  return [](QueryProcessorT& p, int32_t* s) { return p.Or(s); };
}
Operation And(uint32_t slack) {
  // The slack is captured by value because the closure outlives this call. It is the number of
  // operands that may lack a record: with three operands and slack 1, two must hold it.
  return [slack](QueryProcessorT& p, int32_t* s) { return p.And(slack, s); };
}
Operation Not() {
  return [](QueryProcessorT& p, int32_t* s) { return p.Not(s); };
}
Operation Proximity(uint32_t distance) {
  return [distance](QueryProcessorT& p, int32_t* s) { return p.Proximity(distance, s); };
}
Operation Phrase() {
  return [](QueryProcessorT& p, int32_t* s) { return p.Phrase(s); };
}
Operation Single() {
  return [](QueryProcessorT& p, int32_t* s) { return p.Single(s); };
}

// Runs operation over the vectors, which stay the caller's; expects success.
Hits Evaluate(const Operation& operation, const std::vector<QueryVectorBaseT*>& operands) {
  QueryProcessorT processor;
  int32_t status = IX_OK;
  // Only a zero answer is a failure here: the operand that fills a batch gets kBatchFull, and the
  // larger random trials go past that point.
  for (QueryVectorBaseT* v : operands) EXPECT_NE(processor.AddOperand(v, &status), 0);
  std::unique_ptr<UncompressedQueryVectorT> result = operation(processor, &status);
  // Filling a batch leaves IX_FULL in status and later additions do not touch it, so for large
  // operand sets this passes only if the operation writes IX_OK itself.
  EXPECT_EQ(status, IX_OK);
  // The fatal ASSERT macros need a function returning void, so the failure is recorded and an
  // empty list returned instead of reading through null.
  if (!result) {
    ADD_FAILURE() << "no result";
    return {};
  }
  return Contents(result.get());
}

// The same over new result vectors holding the operands' hits.
Hits EvaluateHits(const Operation& operation, const std::vector<Hits>& operands) {
  // Owns the operands until Evaluate has returned. The raw pointers stay valid while this vector
  // grows, since only the unique_ptr objects are moved.
  std::vector<std::unique_ptr<QueryVectorBaseT>> vectors;
  std::vector<QueryVectorBaseT*> pointers;
  for (const Hits& hits : operands) {
    vectors.push_back(ResultOf(hits));
    pointers.push_back(vectors.back().get());
  }
  return Evaluate(operation, pointers);
}

// The union of a and b as the query evaluator makes it, as one operand of a phrase.
std::unique_ptr<QueryVectorBaseT> UnionOf(const Hits& a, const Hits& b) {
  std::unique_ptr<QueryVectorBaseT> va = ResultOf(a);
  std::unique_ptr<QueryVectorBaseT> vb = ResultOf(b);
  QueryProcessorT processor;
  int32_t status = IX_OK;
  processor.AddOperand(va.get(), &status);
  processor.AddOperand(vb.get(), &status);
  std::unique_ptr<UncompressedQueryVectorT> result = processor.Or(&status);
  EXPECT_EQ(status, IX_OK);
  // The union becomes an operand itself and must stand on its first hit. Its two inputs are
  // destroyed on return, so it has to hold its own hits.
  EXPECT_EQ(result->Rewind(), IX_OK);
  return result;
}

// Term vectors over encoded lists, which step and skip as posting lists do. Every list is added
// before the first vector is made.
class TermLists {
 public:
  // Keep this object alive as long as the vectors made from it: the infos of inline lists point to
  // bytes that lists_ owns.
  explicit TermLists(const std::string& path) : lists_(path) {}

  // Encodes hits in mode (their words count in WORD_MODE, their weights in IDF_MODE); the
  // list's number. No hits make the vector of a term that is not in the dictionary.
  size_t Add(uint32_t mode, const Hits& hits, bool toFile) {
    tessel_test::List list;
    for (const Pos& p : hits) {
      // The list entry has one value field, so what it carries depends on the mode. Hit (3, 5)
      // with weight 9 is stored with 5 in WORD_MODE, 9 in IDF_MODE and 1 in RECORD_MODE.
      list.push_back({p.record, mode == WORD_MODE ? p.word : mode == IDF_MODE ? p.weight : 1});
    }
    // Only the mode is set; without hits nothing is encoded and this info goes in unchanged, so
    // list numbers still match the order of the Add calls.
    TermInfoT absent;
    absent.mode = mode;
    infos_.push_back(list.empty() ? absent : lists_.Add(mode, list, toFile));
    return infos_.size() - 1;
  }
  // The info of list n, for changing it before the vector is made.
  TermInfoT& Info(size_t n) { return infos_[n]; }
  // A new vector on the first hit of list n.
  std::unique_ptr<QueryVectorBaseT> Vector(size_t n) {
    // File() below flushes the posting area so that the encoded bytes can be read, and no list may
    // be added after that.
    int32_t status = -99;
    std::unique_ptr<QueryVectorBaseT> vector =
        CompressedQueryVectorT::Create(lists_.File(), infos_[n], &status);
    EXPECT_EQ(status, IX_OK);
    return vector;
  }

 private:
  EncodedLists lists_;
  std::vector<TermInfoT> infos_;
};

// Words first to last of one record, and the hits of two lists one after the other.
Hits WordRun(uint32_t record, uint32_t first, uint32_t last) {
  Hits hits;
  for (uint32_t w = first; w <= last; ++w) hits.push_back({record, w});
  return hits;
}

Hits Joined(Hits a, const Hits& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SetOperations, ExamplesAndDecisions) {
  struct Case {
    const char* what;
    Operation operation;
    std::vector<Hits> operands;
    Hits expected;
  };
  const Case cases[] = {
      {"AND of two terms only in record 5", And(0), {{{5, 1}}, {{5, 1}}}, {{5, 1}}},
      {"AND keeps the last common record",
       And(0),
       {{{5, 1}, {7, 1}, {9, 1}}, {{5, 1}, {7, 1}, {9, 1}}},
       {{5, 1}, {7, 1}, {9, 1}}},
      {"AND with slack 1 over three terms: records with two of them",
       And(1),
       {{{1, 1}, {2, 1}, {4, 1}}, {{2, 1}, {3, 1}, {5, 1}}, {{3, 1}, {4, 1}, {6, 1}}},
       {{2, 1}, {3, 1}, {4, 1}}},
      {"AND delivers every operand's hits of the last record after one operand ended",
       And(0),
       {{{2, 4}, {9, 1}}, {{2, 1}, {9, 2}, {9, 3}}},
       {{2, 1}, {2, 4}, {9, 1}, {9, 2}, {9, 3}}},
      {"AND with slack delivers the last record after operands ended",
       And(1),
       {{{9, 1}}, {{9, 2}}, {{3, 1}, {9, 3}, {9, 5}}},
       {{9, 1}, {9, 2}, {9, 3}, {9, 5}}},
      {"AND merges the words of a record once each",
       And(0),
       {{{4, 2}, {4, 6}}, {{4, 2}, {4, 3}, {8, 1}}},
       {{4, 2}, {4, 3}, {4, 6}}},
      {"AND with more slack than operands is every record", And(5),
       {{{1, 1}}, {{2, 1}}}, {{1, 1}, {2, 1}}},
      {"AND with an operand that never held a hit", And(0), {{}, {{3, 1}}}, {}},
      {"AND with slack passes over an operand that never held a hit",
       And(1),
       {{}, {{3, 1}, {4, 1}}, {{4, 2}}},
       {{4, 1}, {4, 2}}},
      {"OR of {3, 5} and {5, 8}", Or(), {{{3, 1}, {5, 1}}, {{5, 1}, {8, 1}}},
       {{3, 1}, {5, 1}, {8, 1}}},
      {"OR drops an operand that never held a hit", Or(), {{}, {{3, 1}}, {}}, {{3, 1}}},
      {"OR keeps the copy of the lower operand",
       Or(),
       {{{2, 1, 7}}, {{1, 1, 8}, {2, 1, 8}}},
       {{1, 1, 8}, {2, 1, 7}}},
      {"A NOT an empty B", Not(), {{{1, 1}, {4, 2}}, {}}, {{1, 1}, {4, 2}}},
      {"A NOT a B over every record of A",
       Not(),
       {{{2, 1}, {2, 3}, {4, 1}}, {{2, 5}, {4, 2}, {7, 1}}},
       {}},
      {"A NOT B drops whole records",
       Not(),
       {{{1, 1}, {3, 1}, {3, 2}, {6, 4}, {9, 1}}, {{2, 1}, {3, 7}, {8, 1}}},
       {{1, 1}, {6, 4}, {9, 1}}},
      {"NOT of an A that never held a hit", Not(), {{}, {{1, 1}}}, {}},
      {"proximity 0 pairs only hits at the same position",
       Proximity(0),
       {{{1, 3}, {1, 5}, {2, 2}}, {{1, 4}, {1, 5}, {2, 3}}},
       {{1, 5}}},
      {"proximity 1 delivers words 4 and 5", Proximity(1), {{{1, 4}}, {{1, 5}}},
       {{1, 4}, {1, 5}}},
      {"proximity 1 delivers the pending hit when the other list ends",
       Proximity(1),
       {{{1, 5}}, {{1, 4}}},
       {{1, 4}, {1, 5}}},
      {"proximity never pairs hits of different records", Proximity(3),
       {{{1, 9}, {3, 1}}, {{2, 1}, {3, 9}}}, {}},
      {"proximity of operands that never held a hit", Proximity(5), {{}, {}}, {}},
      {"proximity with one operand that never held a hit", Proximity(5), {{}, {{1, 1}}}, {}},
      {"phrase of two words",
       Phrase(),
       {{{1, 1}, {1, 5}, {2, 3}}, {{1, 2}, {1, 7}, {2, 1}}},
       {{1, 1}, {1, 2}}},
      {"phrase of three words over records",
       Phrase(),
       {{{1, 4}, {2, 1}, {3, 2}}, {{1, 5}, {2, 2}, {3, 3}}, {{1, 7}, {2, 3}, {3, 4}}},
       {{2, 1}, {2, 2}, {2, 3}, {3, 2}, {3, 3}, {3, 4}}},
      {"phrase of the same word twice over a run of it",
       Phrase(),
       {{{1, 1}, {1, 2}, {1, 3}, {2, 4}}, {{1, 1}, {1, 2}, {1, 3}, {2, 4}}},
       {{1, 1}, {1, 2}, {1, 3}}},
      {"phrase with an operand that never held a hit", Phrase(), {{{1, 1}}, {}}, {}},
      {"phrase whose rarer operand lies many hits behind the other's next one", Phrase(),
       {Joined(WordRun(1, 1, 12), {{3, 5}}), Joined(WordRun(2, 1, 19), {{3, 6}})},
       {{3, 5}, {3, 6}}},
      {"proximity whose rarer operand lies many hits behind the other's next one",
       Proximity(1), {Joined(WordRun(1, 1, 12), {{3, 5}}), Joined(WordRun(2, 1, 19), {{3, 6}})},
       {{3, 5}, {3, 6}}},
      {"phrase at the last word a record can hold",
       Phrase(),
       {{{1, 0xFFFFFFFFu}, {2, 1}}, {{1, 0xFFFFFFFFu}, {2, 1}, {2, 2}}},
       {{2, 1}, {2, 2}}},
      {"single copies its operand", Single(), {{{2, 1}, {2, 5}, {4, 1}}},
       {{2, 1}, {2, 5}, {4, 1}}},
      {"an operation without operands", Or(), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EvaluateHits(c.operation, c.operands), c.expected);
  }
}

TEST(SetOperations, PhraseOverUnions) {
  // Record 1 reads "a b x a a", record 2 "b a".
  const Hits a = {{1, 1}, {1, 4}, {1, 5}, {2, 2}};
  const Hits b = {{1, 2}, {2, 1}};
  std::unique_ptr<QueryVectorBaseT> first = UnionOf(a, b);
  std::unique_ptr<QueryVectorBaseT> second = UnionOf(a, b);
  // Both operands hold words 1, 2, 4 and 5 of record 1 and words 1 and 2 of record 2. The adjacent
  // pairs are 1-2 and 4-5, then 1-2; the gap at word 3 keeps 2 and 4 from joining.
  EXPECT_EQ(Evaluate(Phrase(), {first.get(), second.get()}),
            (Hits{{1, 1}, {1, 2}, {1, 4}, {1, 5}, {2, 1}, {2, 2}}));
}

TEST(SetOperations, AndWithAnEmptyOperandEndsAtOnce) {
  std::unique_ptr<QueryVectorBaseT> empty = ResultOf({});
  std::unique_ptr<QueryVectorBaseT> full = ResultOf({{1, 1}, {2, 1}, {3, 1}});
  EXPECT_EQ(Evaluate(And(0), {empty.get(), full.get()}), Hits{});
  // Still on the hit where Rewind put it: the empty operand settles the answer before the other
  // one is moved.
  EXPECT_EQ(full->Current().record, 1u);
}

TEST(SetOperations, OperandsStayWhereTheOperationStopped) {
  std::unique_ptr<QueryVectorBaseT> a = ResultOf({{1, 1}, {2, 1}, {6, 1}});
  std::unique_ptr<QueryVectorBaseT> b = ResultOf({{2, 1}, {4, 1}});
  EXPECT_EQ(Evaluate(Not(), {a.get(), b.get()}), (Hits{{1, 1}, {6, 1}}));
  // A delivers 1, loses 2 to B and ends on 6. A vector that has run out keeps its last hit as the
  // current one.
  EXPECT_EQ(a->Current().record, 6u);
  // B was skipped towards record 6 and ran out on its last entry, 4, which is below 6, so 6 was
  // delivered.
  EXPECT_EQ(b->Current().record, 4u);
}

TEST(QueryProcessorOperands, BatchOf64ReportsFullAnd128AreAll) {
  std::vector<std::unique_ptr<QueryVectorBaseT>> vectors;
  // The bound is inclusive to make one operand too many. Vector n holds just record n + 1, so the
  // records of the union show which operands were accepted.
  for (uint32_t n = 0; n <= QueryProcessorT::kMaxOperands; ++n) {
    vectors.push_back(ResultOf({{n + 1, 1}}));
  }
  QueryProcessorT processor;
  for (uint32_t n = 0; n <= QueryProcessorT::kMaxOperands; ++n) {
    SCOPED_TRACE(n);
    // An arbitrary mark: AddOperand writes the status only when a batch becomes full and leaves it
    // alone when it adds or refuses.
    int32_t status = 12345;
    const int answer = processor.AddOperand(vectors[n].get(), &status);
    // Filling the batch is a notice and not a refusal: this operand is in the tree too, and
    // further ones are still accepted up to kMaxOperands.
    if (n + 1 == QueryProcessorT::kBatchOperands) {
      EXPECT_EQ(answer, QueryProcessorT::kBatchFull);
      EXPECT_EQ(status, IX_FULL);
    } else {
      EXPECT_EQ(answer,
                n < QueryProcessorT::kMaxOperands ? QueryProcessorT::kAdded
                                                  : QueryProcessorT::kRefused);
      EXPECT_EQ(status, 12345);
    }
  }
  // The refused operand is not in the tree: records 1 to 128, not 129.
  int32_t status = -99;
  std::unique_ptr<UncompressedQueryVectorT> result = processor.Or(&status);
  ASSERT_EQ(status, IX_OK);
  const Hits hits = Contents(result.get());
  // Fatal, because back() on an empty list below would be undefined.
  ASSERT_EQ(hits.size(), QueryProcessorT::kMaxOperands);
  EXPECT_EQ(hits.back().record, QueryProcessorT::kMaxOperands);

  // The operation left the processor empty, ready for the next batch.
  status = IX_OK;
  // Without the reset the processor would still hold kMaxOperands operands and refuse this one.
  EXPECT_EQ(processor.AddOperand(vectors[0].get(), &status), QueryProcessorT::kAdded);
}

TEST(QueryProcessorOperators, EachCodeRunsItsOperation) {
  // Records 1 and 2 are in both operands, 3 only in a and 4 only in b, so AND, OR and NOT give
  // different results.
  const Hits a = {{1, 1}, {1, 2}, {2, 3}, {3, 1}};
  const Hits b = {{1, 2}, {1, 3}, {2, 9}, {4, 4}};
  const Hits all = {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 9}, {3, 1}, {4, 4}};
  const Hits both = {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 9}};
  // Word 1 of a is followed by word 2 of b, and word 2 of a by word 3 of b; the two phrases
  // overlap at word 2, which is delivered once.
  const Hits phrase = {{1, 1}, {1, 2}, {1, 3}};
  struct Case {
    uint32_t code;
    uint32_t parameter;
    uint32_t mode;
    // False for codes that yield no vector; these must still report IX_OK.
    bool vector;
    Hits expected;
  };
  // The same code can act differently by mode. Code 34 gives the phrase in WORD_MODE but a record
  // AND in the other two, with the parameter as slack: 2 over two operands gives all hits. Code
  // 119 in WORD_MODE with parameter 0 keeps the shared position (1, 2). In RECORD_MODE it gives a
  // plain AND although the parameter is 4, so there the parameter is not used as slack.
  const Case cases[] = {
      {38, 0, RECORD_MODE, true, both},     {38, 2, WORD_MODE, true, all},
      {114, 0, IDF_MODE, true, both},       {124, 0, WORD_MODE, true, all},
      {33, 0, RECORD_MODE, true, {{3, 1}}}, {34, 0, WORD_MODE, true, phrase},
      {34, 2, RECORD_MODE, true, all},      {34, 0, IDF_MODE, true, both},
      {119, 0, WORD_MODE, true, {{1, 2}}},  {119, 4, RECORD_MODE, true, both},
      {67, 0, WORD_MODE, true, a},          {94, 0, WORD_MODE, false, {}},
      {45, 0, RECORD_MODE, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " mode " << c.mode);
    std::unique_ptr<QueryVectorBaseT> va = ResultOf(a);
    std::unique_ptr<QueryVectorBaseT> vb = ResultOf(b);
    QueryProcessorT processor;
    int32_t status = IX_OK;
    processor.AddOperand(va.get(), &status);
    processor.AddOperand(vb.get(), &status);
    // Set again after the operands were added, so that Apply must write the status even when it
    // returns no vector.
    status = -99;
    std::unique_ptr<UncompressedQueryVectorT> result =
        processor.Apply(c.code, c.parameter, c.mode, &status);
    EXPECT_EQ(status, IX_OK);
    ASSERT_EQ(result != nullptr, c.vector);
    if (result) {
      EXPECT_EQ(Contents(result.get()), c.expected);
    }
  }
}

TEST(SetOperations, OperandErrorEndsTheOperation) {
  ScratchDir dir;
  TermLists lists(dir.File("area"));
  Hits records, words;
  for (uint32_t r = 1; r <= 40; ++r) {
    records.push_back({r, 1});
    words.push_back({r, 1});
    words.push_back({r, 2});
  }
  const size_t recordList = lists.Add(RECORD_MODE, records, true);
  const size_t wordList = lists.Add(WORD_MODE, words, true);
  // Both lists claim more entries than they hold, so reading runs past their data.
  for (size_t n : {recordList, wordList}) {
    lists.Info(n).entries += 5;
    lists.Info(n).records += 5;
    lists.Info(n).hits += 5;
  }
  records.push_back({60, 1});
  // A phrase reads the operand of fewer entries first: the intact one needs the broken one in
  // record 60 too.
  words.push_back({60, 1});
  words.push_back({60, 2});
  const size_t intactRecords = lists.Add(RECORD_MODE, records, true);
  const size_t intactWords = lists.Add(WORD_MODE, words, true);
  struct Case {
    const char* what;
    Operation operation;
    bool wordLevel;
    bool brokenFirst;
    bool withOther;
    bool otherIsTerm;  // the intact operand a term vector too, not a result vector
  };
  const Case cases[] = {
      {"OR", Or(), false, true, true, false},
      {"OR of word-level term vectors", Or(), true, true, true, true},
      {"AND", And(0), false, false, true, false},
      {"AND of term vectors", And(0), false, false, true, true},
      {"AND of word-level term vectors", And(0), true, true, true, true},
      {"AND with slack", And(1), false, true, true, false},
      {"NOT reading A", Not(), false, true, true, false},
      {"NOT skipping B", Not(), false, false, true, false},
      {"NOT of word-level term vectors", Not(), true, true, true, true},
      {"proximity", Proximity(1), true, false, true, false},
      {"phrase", Phrase(), true, true, true, false},
      {"phrase of term vectors", Phrase(), true, true, true, true},
      {"single", Single(), false, true, false, false},
  };
  // Once as they come, once with every word list long enough to be read ahead.
  for (const Case& c : cases) {
    for (uint32_t least : {0u, 1u}) {
      ReadAheadVectorT::SetLeastEntriesForTesting(least);
      SCOPED_TRACE(testing::Message() << c.what << (least ? ", read ahead" : ""));
      std::unique_ptr<QueryVectorBaseT> broken = lists.Vector(c.wordLevel ? wordList : recordList);
      std::unique_ptr<QueryVectorBaseT> other =
          c.otherIsTerm ? lists.Vector(c.wordLevel ? intactWords : intactRecords)
                        : ResultOf(c.wordLevel ? words : records);
      std::vector<QueryVectorBaseT*> operands = {broken.get()};
      if (c.withOther) {
        operands.insert(c.brokenFirst ? operands.end() : operands.begin(), other.get());
      }
      QueryProcessorT processor;
      int32_t status = IX_OK;
      for (QueryVectorBaseT* v : operands) processor.AddOperand(v, &status);
      std::unique_ptr<UncompressedQueryVectorT> result = c.operation(processor, &status);
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(status, IX_ERR_COMPRESSION);
    }
  }
  ReadAheadVectorT::SetLeastEntriesForTesting(0);
}

TEST(VectorExports, CombineCallerVectors) {
  // The handle takes over the vector from the unique_ptr, so it has to be released with
  // DeleteResultVector.
  const auto make = [](const Hits& hits) { return VectorHandle(ResultOf(hits)); };
  void* a = make({{3, 1}, {5, 1}, {6, 2}});
  void* b = make({{5, 1}, {8, 1}});
  struct Case {
    const char* what;
    void* (*call)(void*, void*, int32_t*);
    // Whether the returned vector already stands on its first hit. Where it does not, the current
    // record reads as 0 until the caller rewinds.
    bool rewound;
    Hits expected;
  };
  const Case cases[] = {
      {"and", VectorAnd, false, {{5, 1}}},
      {"or", VectorOr, false, {{3, 1}, {5, 1}, {6, 2}, {8, 1}}},
      {"not", VectorNot, true, {{3, 1}, {6, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The calls move the vectors they are given, and the same two handles serve all three cases.
    ASSERT_EQ(VectorRewind(a), IX_OK);
    ASSERT_EQ(VectorRewind(b), IX_OK);
    int32_t status = -99;
    void* result = c.call(a, b, &status);
    ASSERT_EQ(status, IX_OK);
    ASSERT_NE(result, nullptr);
    uint32_t record = 0, word = 0, weight = 0;
    ASSERT_EQ(VectorCurrentHit(result, &record, &word, &weight), IX_OK);
    // Must come before Contents, which rewinds the result and would hide the difference.
    EXPECT_EQ(record, c.rewound ? c.expected.front().record : 0u);
    auto* vector = static_cast<UncompressedQueryVectorT*>(VectorFromHandle(result));
    EXPECT_EQ(Contents(vector), c.expected);
    EXPECT_EQ(DeleteResultVector(result), IX_OK);
  }
  // A null on either side gives a null result and an error. The status is cleared before each call
  // so that the second check cannot pass on the first call's value.
  for (const auto call : {VectorAnd, VectorOr, VectorNot}) {
    int32_t status = 0;
    EXPECT_EQ(call(a, nullptr, &status), nullptr);
    EXPECT_EQ(status, IX_ERR_NOT_INDEX);
    status = 0;
    EXPECT_EQ(call(nullptr, b, &status), nullptr);
    EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  }
  // The combining calls left both operands to the caller, so they are deleted here, once each.
  EXPECT_EQ(DeleteResultVector(a), IX_OK);
  EXPECT_EQ(DeleteResultVector(b), IX_OK);
}

// Brute-force definitions of the operations over the operands' hits.

// Weights by (record, word).
using PositionMap = std::map<std::pair<uint32_t, uint32_t>, uint32_t>;

Hits HitsOf(const PositionMap& positions) {
  Hits hits;
  // The map is ordered by record and then word, so the hits come out ascending, as Contents
  // returns them.
  for (const auto& [at, weight] : positions) hits.push_back({at.first, at.second, weight});
  return hits;
}

// Every position of the operands once, with the copy of the lowest operand holding it.
PositionMap Positions(const std::vector<Hits>& operands) {
  PositionMap positions;
  for (const Hits& hits : operands) {
    // emplace leaves an existing entry alone and the operands are walked from the lowest up, so
    // weight 7 of operand 0 stays when operand 1 has the same position with weight 8.
    for (const Pos& p : hits) positions.emplace(std::make_pair(p.record, p.word), p.weight);
  }
  return positions;
}

Hits ModelAnd(const std::vector<Hits>& operands, uint32_t slack) {
  const size_t n = operands.size();
  // Comparing first keeps the unsigned subtraction from wrapping. Three operands with slack 1 need
  // 2 holders; two operands with slack 5 give 0, raised to 1.
  const size_t required = std::max<size_t>(1, slack < n ? n - slack : 0);
  std::map<uint32_t, size_t> holders;
  for (const Hits& hits : operands) {
    // A set for each operand, so that a record with several words counts as one holder and not as
    // several.
    std::set<uint32_t> records;
    for (const Pos& p : hits) records.insert(p.record);
    for (uint32_t r : records) ++holders[r];
  }
  PositionMap positions = Positions(operands);
  // Goes by record alone: once enough operands hold it, all of its positions stay, including words
  // found in a single operand.
  std::erase_if(positions, [&](const auto& p) { return holders[p.first.first] < required; });
  return HitsOf(positions);
}

Hits ModelOr(const std::vector<Hits>& operands) { return HitsOf(Positions(operands)); }

Hits ModelNot(const std::vector<Hits>& operands) {
  std::set<uint32_t> dropped;
  // Only B's records matter; its words are ignored, so (2, 5) in B removes both (2, 1) and (2, 3)
  // of A.
  for (const Pos& p : operands[1]) dropped.insert(p.record);
  Hits result;
  for (const Pos& p : operands[0]) {
    if (dropped.count(p.record) == 0) result.push_back(p);
  }
  return result;
}

// The merge advances the operand that stands first, B on equal positions, and stops when the
// one it advances was on its last hit. It meets A[i] and B[j] together exactly when everything
// before them in that merged order has been passed: A[i - 1] stands before B[j], and B[j - 1]
// at or before A[i].
Hits ModelProximity(const std::vector<Hits>& operands, uint32_t distance) {
  const Hits& a = operands[0];
  const Hits& b = operands[1];
  PositionMap delivered;
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      // With A at words 1 and 5 and B at 2 and 3 of one record, A moves off 1 before B leaves 2,
      // so 1 and 3 are never compared: B[0] = 2 is not at or before A[0] = 1. Testing all pairs by
      // distance alone would accept pairs the merge never sees.
      const bool met = (i == 0 || Before(a[i - 1], b[j])) && (j == 0 || !Before(a[i], b[j - 1]));
      // Larger minus smaller, because the words are unsigned. The gap means nothing across
      // records, which the next condition rejects.
      const uint32_t gap = std::max(a[i].word, b[j].word) - std::min(a[i].word, b[j].word);
      if (!met || a[i].record != b[j].record || gap > distance) continue;
      // A position both hold is met when both stand on it, and B's copy comes first.
      delivered[{b[j].record, b[j].word}] = b[j].weight;
      // The assignment above replaces a copy stored by an earlier pair, while emplace gives way to
      // one already there, so B's weight wins at a shared position.
      delivered.emplace(std::make_pair(a[i].record, a[i].word), a[i].weight);
    }
  }
  return HitsOf(delivered);
}

Hits ModelPhrase(const std::vector<Hits>& operands) {
  std::vector<PositionMap> sets;
  // One position set per operand, since a phrase needs word n from operand n and not from just any
  // of them.
  for (const Hits& hits : operands) sets.push_back(Positions({hits}));
  PositionMap delivered;
  for (const Pos& start : operands[0]) {
    bool match = true;
    for (size_t n = 1; n < operands.size() && match; ++n) {
      // Operand n must hold the word n places after the start. With a single operand the loop
      // never runs and each hit is a match.
      match = sets[n].count({start.record, start.word + n}) == 1;
    }
    for (size_t n = 0; n < operands.size() && match; ++n) {
      const std::pair<uint32_t, uint32_t> at{start.record, start.word + n};
      // Starts are taken in ascending order and emplace keeps the first copy. For a phrase of two
      // over words 1, 2, 3, word 2 keeps the copy of operand 1 from start 1, not that of operand 0
      // from start 2.
      delivered.emplace(at, sets[n][at]);
    }
  }
  return HitsOf(delivered);
}

// Random operands: ascending, without repeated positions, some of them empty; a few records
// with dense words so that phrases and proximities occur.
Hits RandomHits(std::mt19937& rng, bool wordLevel, uint32_t weight) {
  Hits hits;
  // One operand in eight is empty outright; others can still become empty when the density draw
  // passes over all their records.
  if (rng() % 8 == 0) return hits;
  const uint32_t records = 1 + rng() % 12;
  // A percentage from 20 to 79, used both for keeping a record and for keeping each word in it.
  const uint32_t density = 20 + rng() % 60;
  for (uint32_t r = 1; r <= records; ++r) {
    if (rng() % 100 >= density) continue;
    // Record-level operands always use word 1, the same word for all operands, so a shared record
    // is also a shared position.
    const uint32_t words = wordLevel ? 1 + rng() % 8 : 1;
    for (uint32_t w = 1; w <= words; ++w) {
      if (words == 1 || rng() % 100 < density) hits.push_back({r, w, weight});
    }
  }
  return hits;
}

struct Trial {
  const char* name;
  Operation operation;
  std::function<Hits(const std::vector<Hits>&)> model;
  bool wordLevel;
  // Both bounds are inclusive. NOT and proximity are fixed at two, as their models read operands 0
  // and 1 without checking.
  uint32_t minOperands;
  uint32_t maxOperands;
};

// Compares every operation with its definition over random operands of every kind: result
// vectors with a window of two hits, read back from their overflow files, and term vectors
// over encoded record lists (RECORD_MODE, IDF_MODE with weights) and word lists. Every third
// round the results hold three hits a window, so that runs of hits taken from term vectors
// fill and spill windows midway.
TEST(SetOperationsDifferential, MatchBruteForce) {
  std::mt19937 rng(20240605);
  ScratchDir dir;
  for (int round = 0; round < 300; ++round) {
    UncompressedQueryVectorT::SetResultWindowForTesting(round % 3 == 0 ? 3 * sizeof(HitT) : 0);
    const uint32_t slack = rng() % 3;
    const uint32_t distance = rng() % 4;
    const uint32_t manySlack = 20 + rng() % 40;
    const Trial trials[] = {
        {"or", Or(), ModelOr, round % 2 == 0, 1, 6},
        {"or of many", Or(), ModelOr, round % 2 == 0, 60, 128},
        {"and", And(0), [](const auto& o) { return ModelAnd(o, 0); }, round % 2 == 0, 1, 5},
        {"and with slack", And(slack), [slack](const auto& o) { return ModelAnd(o, slack); },
         round % 2 == 0, 2, 6},
        {"and of many", And(manySlack),
         [manySlack](const auto& o) { return ModelAnd(o, manySlack); }, false, 50, 64},
        {"not", Not(), ModelNot, round % 2 == 0, 2, 2},
        {"proximity", Proximity(distance),
         [distance](const auto& o) { return ModelProximity(o, distance); }, true, 2, 2},
        {"phrase", Phrase(), ModelPhrase, true, 1, 4},
    };
    for (const Trial& trial : trials) {
      const uint32_t count =
          trial.minOperands + rng() % (trial.maxOperands - trial.minOperands + 1);
      SCOPED_TRACE(testing::Message() << "round " << round << " " << trial.name << " over "
                                      << count);
      const uint32_t termMode = trial.wordLevel ? WORD_MODE
                                : rng() % 2 == 0 ? RECORD_MODE
                                                 : IDF_MODE;
      // Term vectors only for small operand sets, to keep few files open.
      std::vector<Hits> operands;
      std::vector<bool> asTerm;
      for (uint32_t n = 0; n < count; ++n) {
        Hits hits = RandomHits(rng, trial.wordLevel, 10 + n);
        asTerm.push_back(count <= 6 && rng() % 2 == 0);
        if (asTerm.back() && termMode != IDF_MODE) {
          for (Pos& p : hits) p.weight = 1;
        }
        operands.push_back(hits);
      }
      TermLists lists(dir.File("area"));
      std::vector<size_t> listOf(count);
      for (uint32_t n = 0; n < count; ++n) {
        if (asTerm[n]) listOf[n] = lists.Add(termMode, operands[n], rng() % 2 == 0);
      }
      std::vector<std::unique_ptr<QueryVectorBaseT>> vectors;
      std::vector<QueryVectorBaseT*> pointers;
      for (uint32_t n = 0; n < count; ++n) {
        vectors.push_back(asTerm[n] ? lists.Vector(listOf[n])
                                    : ResultOf(operands[n], 2 * sizeof(HitT)));
        pointers.push_back(vectors.back().get());
      }
      EXPECT_EQ(Evaluate(trial.operation, pointers), trial.model(operands));
    }
  }
  UncompressedQueryVectorT::SetResultWindowForTesting(0);
}

// Random word and record lists over thousands of records, each operand standing in a share of
// them of its own, so that two term vectors combined pairwise step through decoded blocks,
// pass over groups, land in the group right after a block and, for the sparse against the
// dense, skip from record to record or, in a phrase, probe the dense one at the sparse one's
// positions; each with the standard window and with one that spills every three hits.
TEST(SetOperationsDifferential, LongListsMatchBruteForce) {
  struct Case {
    uint32_t percentA;
    uint32_t percentB;
  };
  const Case cases[] = {{90, 90}, {50, 30}, {30, 50}, {60, 3}, {3, 60}, {1, 95}, {95, 1}};
  const std::pair<const char*, std::pair<Operation, Hits (*)(const std::vector<Hits>&)>>
      operations[] = {{"and", {And(0), [](const std::vector<Hits>& o) { return ModelAnd(o, 0); }}},
                      {"or", {Or(), ModelOr}},
                      {"not", {Not(), ModelNot}},
                      {"phrase", {Phrase(), ModelPhrase}}};
  std::mt19937 rng(20270103);
  ScratchDir dir;
  for (const uint32_t mode : {WORD_MODE, RECORD_MODE}) {
    for (const Case& c : cases) {
      std::vector<Hits> operands(2);
      for (uint32_t record = 1; record <= 4000; ++record) {
        for (uint32_t n = 0; n < 2; ++n) {
          if (rng() % 100 >= (n == 0 ? c.percentA : c.percentB)) continue;
          const uint32_t words = mode == WORD_MODE ? 1 + rng() % 3 : 1;
          for (uint32_t w = 1; w <= words; ++w) {
            operands[n].push_back({record, mode == WORD_MODE ? 2 * w + n : 1, 1});
          }
        }
      }
      for (uint32_t window : {0u, 3u * static_cast<uint32_t>(sizeof(HitT))}) {
        UncompressedQueryVectorT::SetResultWindowForTesting(window);
        // With the standard window, once more with every word list read ahead.
        const std::vector<uint32_t> leasts = window == 0 ? std::vector<uint32_t>{0, 1}
                                                         : std::vector<uint32_t>{0};
        for (uint32_t least : leasts) {
          ReadAheadVectorT::SetLeastEntriesForTesting(least);
          for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(testing::Message() << name << " in mode " << mode << " of " << c.percentA
                                            << "% and " << c.percentB << "%, window " << window
                                            << (least ? ", read ahead" : ""));
            TermLists lists(dir.File("area"));
            const size_t a = lists.Add(mode, operands[0], true);
            const size_t b = lists.Add(mode, operands[1], true);
            const std::unique_ptr<QueryVectorBaseT> vectorA = lists.Vector(a);
            const std::unique_ptr<QueryVectorBaseT> vectorB = lists.Vector(b);
            EXPECT_EQ(Evaluate(operation.first, {vectorA.get(), vectorB.get()}),
                      operation.second(operands));
          }
        }
      }
      ReadAheadVectorT::SetLeastEntriesForTesting(0);
    }
  }
  UncompressedQueryVectorT::SetResultWindowForTesting(0);
}

}  // namespace
}  // namespace tessel
