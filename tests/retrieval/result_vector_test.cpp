#include "retrieval/result_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "list_support.h"
#include "retrieval/compressed_query_vector.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/query_workers.h"
#include "retrieval/uncompressed_query_vector.h"
#include "support/corpus.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::EncodedLists;
using tessel_test::List;
using tessel_test::RandomList;
using tessel_test::ScratchDir;

// A hit's position without its weight. The defaulted comparison lets whole walks be compared as
// vectors of Pos.
struct Pos {
  uint32_t record;
  uint32_t word;
  bool operator==(const Pos&) const = default;
};

// GoogleTest finds this through the namespace of Pos and prints positions instead of raw bytes
// when a comparison fails. The record-step test also streams a Pos into its trace message.
std::ostream& operator<<(std::ostream& out, const Pos& p) {
  return out << "(" << p.record << ", " << p.word << ")";
}

// The result vectors of these tests keep a window of 170 hits, so that longer ones are read
// back from their overflow files.
class SmallResultWindows : public testing::Environment {
 public:
  // A hit takes 24 bytes, so 4096 / 24 gives 170 whole hits, with 16 bytes left over.
  void SetUp() override { UncompressedQueryVectorT::SetResultWindowForTesting(4096); }
  void TearDown() override { UncompressedQueryVectorT::SetResultWindowForTesting(0); }
};
// Registration happens during static initialization, ahead of the test run. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may.
testing::Environment* const smallResultWindows =
    testing::AddGlobalTestEnvironment(new SmallResultWindows);

// A result vector made through the calls behind the exports; deleted with the object.
class Vector {
 public:
  Vector() {
    // The start value differs from IX_OK, so a call that never writes the status fails the check
    // below.
    int32_t status = -99;
    handle_ = CreateResultVector(&status);
    EXPECT_EQ(status, IX_OK);
    EXPECT_NE(handle_, nullptr);
  }
  // Delegates first, so the handle exists before hits are appended. The hits go in as given,
  // unsorted, and the cursor is not rewound: callers do that before walking.
  explicit Vector(const std::vector<Pos>& hits) : Vector() {
    for (const Pos& p : hits) EXPECT_EQ(VectorAddHit(handle_, p.record, p.word), IX_OK);
  }
  ~Vector() { EXPECT_EQ(DeleteResultVector(handle_), IX_OK); }
  // Two copies would hold the same handle and delete it twice.
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;

  void* handle() const { return handle_; }
  UncompressedQueryVectorT& object() const {
    // The cast is unchecked. It holds because handle_ comes from CreateResultVector; a handle to a
    // term vector must not be wrapped here.
    return static_cast<UncompressedQueryVectorT&>(*VectorFromHandle(handle_));
  }

  // Calls one of the hit functions; the status, and where the outputs say the cursor is.
  using HitCall = int32_t (*)(void*, uint32_t*, uint32_t*, uint32_t*);
  int32_t Call(HitCall call, Pos* at) const {
    uint32_t weight = 0;
    const int32_t status = call(handle_, &at->record, &at->word, &weight);
    // With a negative status the outputs are not relied on, so weight is left unchecked. Otherwise
    // the hit is expected to carry weight 1, as VectorAddHit is given no weight.
    if (status >= 0) {
      EXPECT_EQ(weight, 1u);
    }
    return status;
  }

 private:
  void* handle_ = nullptr;
};

// Hits spread over records, three words in every third record.
std::vector<Pos> Hits(uint32_t count) {
  std::vector<Pos> hits;
  uint32_t record = 1, word = 1;
  for (uint32_t i = 0; i < count; ++i) {
    hits.push_back({record, word});
    if (record % 3 == 0 && word < 3) {
      word += 2;
    } else {
      record += 1 + i % 2;
      word = 1;
    }
  }
  return hits;
}

// Reads the current hit before moving, so the walk starts wherever the cursor stands; rewind first
// to see the whole vector. The vector must not be empty. Any status other than IX_OK ends the
// loop, so an error shows up as a list that is too short.
std::vector<Pos> WalkForward(const Vector& v) {
  std::vector<Pos> seen;
  Pos at{};
  EXPECT_EQ(v.Call(VectorCurrentHit, &at), IX_OK);
  seen.push_back(at);
  while (v.Call(VectorNextHit, &at) == IX_OK) seen.push_back(at);
  return seen;
}

// Counterpart of WalkForward, collecting hits in descending index order. It needs no rewind after
// a forward walk, because the step that reported the end left the cursor on the last hit.
std::vector<Pos> WalkBackward(const Vector& v) {
  std::vector<Pos> seen;
  Pos at{};
  EXPECT_EQ(v.Call(VectorCurrentHit, &at), IX_OK);
  seen.push_back(at);
  while (v.Call(VectorPreviousHit, &at) == IX_OK) seen.push_back(at);
  return seen;
}

// Counts all regular files in the directory, whoever made them, so the exact counts expected below
// need it to hold no other files.
size_t TemporaryFiles() {
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TemporaryDirectory())) {
    if (entry.is_regular_file()) ++files;
  }
  return files;
}

TEST(ResultVectorWindow, WalksBothWaysAcrossBlocks) {
  // The counts sit on and beside the 170-hit boundary: 170 fills one window, 171 starts a second,
  // 340 fills two and 341 starts a third. With 1000 hits there are five full windows and a last
  // one of 150.
  for (uint32_t count : {1u, 2u, 169u, 170u, 171u, 340u, 341u, 1000u}) {
    SCOPED_TRACE(count);
    const std::vector<Pos> hits = Hits(count);
    Vector v(hits);
    ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
    EXPECT_EQ(WalkForward(v), hits);

    // At the end the cursor stays on the last hit, however often it is pushed.
    for (int i = 0; i < 2; ++i) {
      Pos at{};
      EXPECT_EQ(v.Call(VectorNextHit, &at), IX_END_OF_VECTOR);
      EXPECT_EQ(at, hits.back());
    }
    const std::vector<Pos> reversed(hits.rbegin(), hits.rend());
    EXPECT_EQ(WalkBackward(v), reversed);
    Pos at{};
    EXPECT_EQ(v.Call(VectorPreviousHit, &at), IX_END_OF_VECTOR);
    EXPECT_EQ(at, hits.front());

    // A second pass reads the overflow file again.
    ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
    EXPECT_EQ(WalkForward(v), hits);
  }
}

TEST(ResultVectorWindow, OverflowFileOnlyBeyondOneWindow) {
  {
    // Exactly one full window: 170 hits stay in memory, even after the rewind.
    Vector v(Hits(170));
    ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
    EXPECT_EQ(TemporaryFiles(), 0u);
  }
  {
    Vector v(Hits(171));
    // The file already exists before the rewind, since the 171st hit did not fit beside the first
    // 170.
    EXPECT_EQ(TemporaryFiles(), 1u);
    ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
    // The 171st hit is written when rewinding.
    for (const auto& entry : std::filesystem::directory_iterator(TemporaryDirectory())) {
      // The whole vector is in the file after the rewind, not just the excess: 171 * 24 = 4104
      // bytes.
      EXPECT_EQ(entry.file_size(), 171u * 24);
    }
  }
  // Both vectors are gone by now, and deleting the second must have removed its file.
  EXPECT_EQ(TemporaryFiles(), 0u);
}

// The window doubles from 170 hits up to its largest size and spills only beyond that; a
// spilled vector then pages through windows of the largest size.
TEST(ResultVectorWindow, GrowsBeforeItSpills) {
  struct Case {
    uint32_t windowBytes;  // 0: the engine's own largest window
    uint32_t hits;
    size_t overflowFiles;
  };
  // At 24 bytes a hit, the 100000 hits take 2.4 MB and still fit the engine's own window. A window
  // of 24000 bytes holds exactly 1000 hits, so the second case fills it without spilling, while
  // 5000 hits need five such windows and a file.
  for (const Case& c : {Case{0, 100000, 0}, Case{24000, 1000, 0}, Case{24000, 5000, 1}}) {
    SCOPED_TRACE(testing::Message() << c.windowBytes << " bytes, " << c.hits << " hits");
    // Set before the vector is made, so that the vector grows under this limit from its first hit.
    UncompressedQueryVectorT::SetResultWindowForTesting(c.windowBytes);
    const std::vector<Pos> hits = Hits(c.hits);
    Vector v(hits);
    EXPECT_EQ(TemporaryFiles(), c.overflowFiles);
    ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
    EXPECT_EQ(WalkForward(v), hits);
    EXPECT_EQ(WalkBackward(v), std::vector<Pos>(hits.rbegin(), hits.rend()));
  }
  // The environment sets the size once for the whole run, so later tests would otherwise see 24000
  // bytes and lose their boundary at 170 hits.
  UncompressedQueryVectorT::SetResultWindowForTesting(4096);
}

// Appends hits on records 1, 2, ... until the vector takes no more; the last status.
int32_t FillUntilRefused(UncompressedQueryVectorT* vector, uint32_t most) {
  for (uint32_t record = 1; record <= most; ++record) {
    HitT hit;
    hit.record = record;
    hit.word = 1;
    const int32_t status = vector->Append(hit);
    if (status != IX_OK) return status;
  }
  return IX_OK;
}

// Windows are charged to the query's budget while their vectors live: past it an append fails
// with -1, and a vector that goes gives its room to the next. Outside a budget, and for a
// vector made under an earlier one, nothing is counted.
TEST(QueryMemoryBudget, WindowsPastTheBudgetAreRefused) {
  constexpr uint64_t kBudget = 64 * 1024;
  constexpr uint32_t kMany = 100000;  // hits of 2.4 MB, far past the budget
  // With the 4096-byte window the vectors would spill to a file after 170 hits and never press
  // against the budget.
  UncompressedQueryVectorT::SetResultWindowForTesting(0);
  int32_t status;
  std::unique_ptr<UncompressedQueryVectorT> fromEarlier;
  {
    QueryMemoryBudgetT earlier(kBudget);
    // CreateResult takes no budget argument; it picks up the one in scope. This vector outlives
    // that budget on purpose and is destroyed under the next one.
    fromEarlier = UncompressedQueryVectorT::CreateResult(&status);
    ASSERT_EQ(FillUntilRefused(fromEarlier.get(), 1000), IX_OK);
  }
  {
    QueryMemoryBudgetT budget(kBudget);
    auto first = UncompressedQueryVectorT::CreateResult(&status);
    ASSERT_EQ(status, IX_OK);
    EXPECT_EQ(FillUntilRefused(first.get(), kMany), IX_ERR_MEMORY);
    // The budget of 65536 bytes has room for at most 2730 hits. Windows grow in doubling steps, so
    // a refused step can leave much of it unused; hence the loose lower bound of more than 16384
    // bytes, or at least 683 hits.
    EXPECT_LE(first->TotalHits() * sizeof(HitT), kBudget);
    EXPECT_GT(first->TotalHits() * sizeof(HitT), kBudget / 4);
    // A refusal is reported to the caller and does not turn into an overflow file.
    EXPECT_EQ(TemporaryFiles(), 0u);
    first.reset();
    // The current budget never counted this vector, so its end must not upset the accounting. The
    // 1000 hits appended next, 24000 bytes, must still fit.
    fromEarlier.reset();
    auto second = UncompressedQueryVectorT::CreateResult(&status);
    EXPECT_EQ(FillUntilRefused(second.get(), kMany / 100), IX_OK);
  }
  auto unbounded = UncompressedQueryVectorT::CreateResult(&status);
  // No budget is in scope any more, so the full 2.4 MB is accepted.
  EXPECT_EQ(FillUntilRefused(unbounded.get(), kMany), IX_OK);
  UncompressedQueryVectorT::SetResultWindowForTesting(4096);
}

// A wildcard's entries are charged too: 100 records holding 200 matching keys each give a
// result of 100 hits but 20000 entries to sort, which pass a budget of 128 KiB.
TEST(QueryMemoryBudget, AWildcardsEntriesAreCharged) {
  tessel_test::Corpus corpus(100);
  for (auto& record : corpus) {
    for (int i = 0; i < 200; ++i) record.push_back("k" + std::to_string(i));
  }
  tessel_test::ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  tessel_test::BuildOptions options;
  options.mode = RECORD_MODE;
  ASSERT_EQ(tessel_test::BuildIndex(path, corpus, options), IX_OK);
  int32_t status;
  void* manager = ixCreateIndexManager(&status);
  ixOpenIndex(manager, path.c_str(), &status);
  ixStartRetrievalSession(manager, &status);
  char query[64];
  ixConvertQuery("k*", query);
  for (const uint64_t budget : {uint64_t{128} << 10, uint64_t{0}}) {
    SCOPED_TRACE(budget);
    QueryMemoryBudgetT::SetBytesForTesting(budget);
    void* result = ixProcessQuery(manager, "|&!", query, &status);
    EXPECT_EQ(status, budget != 0 ? IX_ERR_MEMORY : IX_OK);
    EXPECT_EQ(result == nullptr, budget != 0);
    uint32_t hits = 0, records = 0, positions = 0;
    if (result != nullptr) ixNumHits(result, &hits, &records, &positions, &status);
    EXPECT_EQ(records, budget != 0 ? 0u : 100u);
    if (result != nullptr) ixDeleteResultVector(result, &status);
  }
  QueryMemoryBudgetT::SetBytesForTesting(0);
  ixEndRetrievalSession(manager, &status);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
}

TEST(ResultVectorWindow, PreviousAcrossABlockBoundary) {
  const std::vector<Pos> hits = Hits(400);
  Vector v(hits);
  ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
  Pos at{};
  // Blocks hold indexes 0 to 169, 170 to 339 and 340 to 399. From index 0, 170 steps land on the
  // first hit of the second block, so the step back and the step forward each change blocks.
  for (int i = 0; i < 170; ++i) ASSERT_EQ(v.Call(VectorNextHit, &at), IX_OK);
  EXPECT_EQ(at, hits[170]);
  EXPECT_EQ(v.Call(VectorPreviousHit, &at), IX_OK);
  EXPECT_EQ(at, hits[169]);
  EXPECT_EQ(v.Call(VectorNextHit, &at), IX_OK);
  EXPECT_EQ(at, hits[170]);
  for (int i = 0; i < 170; ++i) ASSERT_EQ(v.Call(VectorNextHit, &at), IX_OK);
  EXPECT_EQ(at, hits[340]);
  EXPECT_EQ(v.Call(VectorPreviousHit, &at), IX_OK);
  EXPECT_EQ(at, hits[339]);
}

TEST(ResultVectorRecords, NextAndPreviousRecord) {
  const std::vector<Pos> hits = {{1, 1}, {2, 1}, {2, 4}, {2, 9}, {5, 2}, {7, 1}, {7, 3}};
  Vector v(hits);
  ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
  struct Step {
    Vector::HitCall call;
    int32_t status;
    Pos at;
  };
  // The steps share one cursor, so each expectation depends on the steps before it. A failed
  // record step still moves within the record: from (7, 1) the cursor goes to the last hit, (7,
  // 3), before the end is reported.
  const Step steps[] = {
      {VectorNextRecord, IX_OK, {2, 1}},
      {VectorNextRecord, IX_OK, {5, 2}},  // past a record with three word hits
      {VectorNextRecord, IX_OK, {7, 1}},
      {VectorNextRecord, IX_END_OF_VECTOR, {7, 3}},
      {VectorNextRecord, IX_END_OF_VECTOR, {7, 3}},
      {VectorPreviousRecord, IX_OK, {5, 2}},
      {VectorPreviousRecord, IX_OK, {2, 9}},  // the last hit of the record before
      {VectorPreviousHit, IX_OK, {2, 4}},
      {VectorPreviousRecord, IX_OK, {1, 1}},
      {VectorPreviousRecord, IX_END_OF_VECTOR, {1, 1}},
      {VectorNextHit, IX_OK, {2, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.at);
    Pos at{};
    EXPECT_EQ(v.Call(s.call, &at), s.status);
    EXPECT_EQ(at, s.at);
  }
}

TEST(ResultVectorRecords, RecordStepsAcrossBlocks) {
  // Records of 7 hits each, so that records straddle the 170-hit blocks.
  std::vector<Pos> hits;
  // Record r covers indexes 7(r - 1) to 7r - 1, so record 25 covers 168 to 174: two hits in the
  // first block and five in the second.
  for (uint32_t r = 1; r <= 100; ++r) {
    for (uint32_t w = 1; w <= 7; ++w) hits.push_back({r, w * 2});
  }
  Vector v(hits);
  ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
  Pos at{};
  for (uint32_t r = 2; r <= 100; ++r) {
    ASSERT_EQ(v.Call(VectorNextRecord, &at), IX_OK);
    ASSERT_EQ(at, (Pos{r, 2}));
  }
  EXPECT_EQ(v.Call(VectorNextRecord, &at), IX_END_OF_VECTOR);
  EXPECT_EQ(at, (Pos{100, 14}));
  // Going forward lands on a record's first hit, word 2, but going backward lands on its last,
  // word 14. The final failed step then moves from (1, 14) to the vector's first hit, (1, 2).
  for (uint32_t r = 99; r >= 1; --r) {
    ASSERT_EQ(v.Call(VectorPreviousRecord, &at), IX_OK);
    ASSERT_EQ(at, (Pos{r, 14}));
  }
  EXPECT_EQ(v.Call(VectorPreviousRecord, &at), IX_END_OF_VECTOR);
  EXPECT_EQ(at, (Pos{1, 2}));
}

TEST(ResultVectorCounts, HitsRecordsPositions) {
  struct Case {
    const char* name;
    std::vector<Pos> hits;
    uint32_t hitCount, records, positions;
  };
  // Records and positions are counted where they rise during appending. The hits (3, 2), (3, 2),
  // (4, 1) give three hits but two positions, and records 5, 3, 7 count as two because 3 does not
  // rise above 5.
  const Case cases[] = {
      {"word level", {{3, 2}, {3, 5}, {8, 1}}, 3, 2, 3},
      {"record level", {{3, 1}, {8, 1}, {9, 1}}, 3, 3, 3},
      {"repeated word", {{3, 2}, {3, 2}, {4, 1}}, 3, 2, 2},
      {"records out of order undercount", {{5, 1}, {3, 1}, {7, 1}}, 3, 2, 2},
      {"empty", {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector v(c.hits);
    // Starting from 99 shows that zeros are really written for the empty vector.
    uint32_t hits = 99, records = 99, positions = 99;
    EXPECT_EQ(NumHits(v.handle(), &hits, &records, &positions), IX_OK);
    EXPECT_EQ(hits, c.hitCount);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(positions, c.positions);
    // WalkForward expects a current hit, which an empty vector does not have.
    if (c.hits.empty()) continue;
    ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
    EXPECT_EQ(WalkForward(v), c.hits);  // stored as given, whatever the order
  }
}

TEST(ResultVectorEmpty, HasNoCurrentHit) {
  Vector v;
  // Marker values: VectorCurrentHit must leave the outputs alone when it fails, whereas the moving
  // calls below overwrite them with (0, 0).
  Pos at{44, 55};
  EXPECT_EQ(v.Call(VectorCurrentHit, &at), IX_ERR_NO_CURRENT_HIT);
  EXPECT_EQ(at, (Pos{44, 55}));
  EXPECT_EQ(VectorRewind(v.handle()), IX_OK);
  EXPECT_EQ(v.Call(VectorCurrentHit, &at), IX_ERR_NO_CURRENT_HIT);
  // The cursor functions report the end on the initial hit, record 0 and word 0.
  for (Vector::HitCall call :
       {VectorNextHit, VectorNextRecord, VectorPreviousHit, VectorPreviousRecord}) {
    Pos moved{44, 55};
    EXPECT_EQ(v.Call(call, &moved), IX_END_OF_VECTOR);
    EXPECT_EQ(moved, (Pos{0, 0}));
  }
  EXPECT_EQ(v.object().SkipTo(1, 1), IX_END_OF_VECTOR);
  EXPECT_EQ(v.object().Current().record, 0u);
}

TEST(ResultVectorSkipTo, MovesToTheFirstHitAtOrAfterTheTarget) {
  const std::vector<Pos> hits = Hits(500);
  struct Step {
    Pos target;
    int32_t status;
    size_t index;  // of the hit the cursor is on afterwards
  };
  // The cursor carries over from step to step, so the order matters. The hit at index 300 is (451,
  // 1): target (451, 0) stops on it, while (451, 2) lies beyond it and stops at index 301, which
  // is (452, 1). A target past the end leaves the cursor on the last hit.
  const Step steps[] = {
      {{0, 0}, IX_OK, 1},                   // moves at least once
      {hits[1], IX_OK, 2},                  // even when already at the target
      {hits[200], IX_OK, 200},              // into the second block
      {{hits[300].record, 0}, IX_OK, 300},  // record 300's first hit
      {{hits[300].record, 2}, IX_OK, 301},
      {{hits[499].record, 1}, IX_OK, 499},
      {{hits[499].record + 1, 1}, IX_END_OF_VECTOR, 499},
  };
  Vector v(hits);
  ASSERT_EQ(VectorRewind(v.handle()), IX_OK);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    EXPECT_EQ(v.object().SkipTo(s.target.record, s.target.word), s.status);
    EXPECT_EQ((Pos{v.object().Current().record, v.object().Current().word}), hits[s.index]);
  }
}

TEST(VectorHandles, NullAndWrongKinds) {
  uint32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(DeleteResultVector(nullptr), IX_OK);
  EXPECT_EQ(VectorRewind(nullptr), IX_ERR_NOT_INDEX);
  EXPECT_EQ(VectorAddHit(nullptr, 1, 1), IX_ERR_NOT_INDEX);
  EXPECT_EQ(NumHits(nullptr, &a, &b, &c), IX_ERR_NOT_INDEX);
  for (Vector::HitCall call : {VectorCurrentHit, VectorNextHit, VectorNextRecord, VectorPreviousHit,
                               VectorPreviousRecord}) {
    EXPECT_EQ(call(nullptr, &a, &b, &c), IX_ERR_NOT_INDEX);
  }

  // A term vector is read forward only and takes no hits.
  TermInfoT info;
  info.mode = RECORD_MODE;
  const uint8_t list[] = {0x34};  // record 5
  info.inlineData = list;
  info.inlineLength = 1;
  info.records = info.hits = info.entries = 1;
  int32_t status = -99;
  // The handle takes over the vector that Create returns, and DeleteResultVector at the end
  // releases it. No file is needed because the list is inline.
  void* term = VectorHandle(CompressedQueryVectorT::Create(nullptr, info, &status));
  ASSERT_EQ(status, IX_OK);
  EXPECT_EQ(VectorAddHit(term, 6, 1), IX_ERR_NOT_INDEX);
  EXPECT_EQ(VectorPreviousHit(term, &a, &b, &c), IX_ERR_NOT_INDEX);
  EXPECT_EQ(VectorPreviousRecord(term, &a, &b, &c), IX_ERR_NOT_INDEX);
  EXPECT_EQ(NumHits(term, &a, &b, &c), IX_ERR_NOT_INDEX);
  EXPECT_EQ(VectorCurrentHit(term, &a, &b, &c), IX_OK);
  EXPECT_EQ(a, 5u);
  // At the end the cursor stays on the last entry, as with result vectors, so the record is still
  // 5.
  EXPECT_EQ(VectorNextHit(term, &a, &b, &c), IX_END_OF_VECTOR);
  EXPECT_EQ(a, 5u);
  EXPECT_EQ(VectorRewind(term), IX_OK);
  EXPECT_EQ(DeleteResultVector(term), IX_OK);
}

TEST(TermVectors, StepThroughTheirList) {
  // A fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  // Declared before the lists, so it is destroyed after them; their file lies in this directory.
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  struct Item {
    uint32_t mode;
    List list;
    TermInfoT info;
  };
  std::vector<Item> items;
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (uint32_t length : {1u, 16u, 2000u}) {
      List list = RandomList(rng, mode, length);
      items.push_back({mode, list, lists.Add(mode, list)});
    }
  }
  FileClassT* file = lists.File();
  for (const Item& item : items) {
    SCOPED_TRACE(testing::Message() << item.mode << ", " << item.list.size());
    int32_t status = -99;
    std::unique_ptr<CompressedQueryVectorT> v =
        CompressedQueryVectorT::Create(file, item.info, &status);
    ASSERT_EQ(status, IX_OK);
    EXPECT_EQ(v->kind(), QueryVectorBaseT::Kind::kTerm);
    EXPECT_EQ(v->Records(), item.info.records);
    EXPECT_EQ(v->Entries(), item.info.entries);
    for (size_t i = 0; i < item.list.size(); ++i) {
      ASSERT_EQ(v->Current().record, item.list[i].record) << i;
      // Next() is held back on the last entry, so that the end can be checked separately below.
      if (i + 1 < item.list.size()) {
        ASSERT_EQ(v->Next(), IX_OK);
      }
    }
    EXPECT_EQ(v->Next(), IX_END_OF_VECTOR);
    EXPECT_EQ(v->Current().record, item.list.back().record);
    // The target lies behind or at the cursor, but a term vector does not go back: the end is
    // reported again.
    EXPECT_EQ(v->SkipTo(1, 1), IX_END_OF_VECTOR);
  }
}

TEST(TermVectors, ZeroRecordsAndFailures) {
  int32_t status = -99;
  TermInfoT none;
  none.mode = RECORD_MODE;
  // A term with zero records still gets a valid vector, standing on (0, 0) and at its end at once.
  // The null file does no harm, as there is nothing to read.
  std::unique_ptr<CompressedQueryVectorT> empty =
      CompressedQueryVectorT::Create(nullptr, none, &status);
  ASSERT_EQ(status, IX_OK);
  EXPECT_EQ(empty->Current().record, 0u);
  EXPECT_EQ(empty->Current().word, 0u);
  EXPECT_EQ(empty->Next(), IX_END_OF_VECTOR);
  EXPECT_EQ(empty->SkipTo(1, 1), IX_END_OF_VECTOR);

  TermInfoT inFile = none;
  inFile.records = inFile.hits = inFile.entries = 1;
  inFile.inFile = 1;
  // The list is marked as lying in a file, but no file is given: the result is null and the reason
  // is in the status.
  EXPECT_EQ(CompressedQueryVectorT::Create(nullptr, inFile, &status), nullptr);
  EXPECT_EQ(status, IX_ERR_GENERAL);

  const uint8_t corrupt[] = {0x80};  // a full group flag for a list of one entry
  TermInfoT bad = inFile;
  bad.inFile = 0;
  bad.inlineData = corrupt;
  bad.inlineLength = 1;
  // The bad list is detected in Create itself, so the caller gets no vector instead of an error on
  // a later step.
  EXPECT_EQ(CompressedQueryVectorT::Create(nullptr, bad, &status), nullptr);
  EXPECT_EQ(status, IX_ERR_COMPRESSION);
}

TEST(CopyFrom, GathersSegmentsWithRecordOffsets) {
  std::mt19937 rng(4);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  const List first = RandomList(rng, WORD_MODE, 300);
  const List second = RandomList(rng, WORD_MODE, 90);
  const TermInfoT firstInfo = lists.Add(WORD_MODE, first);
  const TermInfoT secondInfo = lists.Add(WORD_MODE, second);
  FileClassT* file = lists.File();
  // Puts the second segment's records above those of the first, so no record is shared and the two
  // record counts can simply be added.
  const uint32_t offset = first.back().record + 10;

  int32_t status = -99;
  std::unique_ptr<UncompressedQueryVectorT> gathered =
      UncompressedQueryVectorT::Create(UncompressedQueryVectorT::kFirstWindowBytes, &status);
  ASSERT_EQ(status, IX_OK);
  TermInfoT none;
  none.mode = WORD_MODE;
  // The empty term in the middle must add nothing, not even its initial (0, 0) shifted to record
  // 5.
  for (const auto& [info, shift] :
       {std::pair{firstInfo, 0u}, std::pair{none, 5u}, std::pair{secondInfo, offset}}) {
    std::unique_ptr<CompressedQueryVectorT> term =
        CompressedQueryVectorT::Create(file, info, &status);
    ASSERT_EQ(status, IX_OK);
    ASSERT_EQ(gathered->CopyFrom(term.get(), shift), IX_OK);
  }
  EXPECT_EQ(gathered->TotalHits(), first.size() + second.size());
  EXPECT_EQ(gathered->Records(), firstInfo.records + secondInfo.records);

  // A result vector as source is rewound first, wherever its cursor stands.
  ASSERT_EQ(gathered->Rewind(), IX_OK);
  // Moves off the first hit, so a copy that started at the cursor would lack it.
  ASSERT_EQ(gathered->Next(), IX_OK);
  std::unique_ptr<UncompressedQueryVectorT> copy =
      UncompressedQueryVectorT::Create(UncompressedQueryVectorT::kFirstWindowBytes, &status);
  ASSERT_EQ(copy->CopyFrom(gathered.get(), 1), IX_OK);
  ASSERT_EQ(copy->Rewind(), IX_OK);
  std::vector<Pos> expected;
  // Offsets add up over the two copies: the first segment is shifted by 0 + 1, the second by
  // offset + 1. Words stay unchanged.
  for (const auto& e : first) expected.push_back({e.record + 1, e.value});
  for (const auto& e : second) expected.push_back({e.record + offset + 1, e.value});
  std::vector<Pos> seen;
  do {
    seen.push_back({copy->Current().record, copy->Current().word});
  } while (copy->Next() == IX_OK);
  EXPECT_EQ(seen, expected);

  // Adding 0xFFFFFFFF to a record of 1 or more exceeds 32 bits; record 1 would wrap to 0. The copy
  // must report this rather than store wrapped records.
  EXPECT_EQ(copy->CopyFrom(gathered.get(), 0xFFFFFFFFu), IX_ERR_COMPRESSION);
}

// The hits, records and positions NumHits reports.
std::vector<uint32_t> CountsOf(const Vector& v) {
  std::vector<uint32_t> counts(3);
  EXPECT_EQ(NumHits(v.handle(), &counts[0], &counts[1], &counts[2]), IX_OK);
  return counts;
}

// A result vector is copied with its counts, whether it fits its window or is read back from
// its overflow file a window at a time, and is left on its last hit.
TEST(CopyFrom, ResultVectorsInAndBeyondOneWindow) {
  constexpr uint32_t kShift = 7;
  for (const uint32_t count : {1u, 169u, 170u, 171u, 341u, 400u}) {
    SCOPED_TRACE(testing::Message() << count << " hits");
    const std::vector<Pos> hits = Hits(count);
    Vector source(hits);
    std::vector<Pos> expected;
    for (const Pos& p : hits) expected.push_back({p.record + kShift, p.word});
    Vector copy;
    ASSERT_EQ(copy.object().CopyFrom(&source.object(), kShift), IX_OK);
    Pos at{};
    EXPECT_EQ(source.Call(VectorCurrentHit, &at), IX_OK);
    EXPECT_EQ(at, hits.back());
    EXPECT_EQ(source.Call(VectorNextHit, &at), IX_END_OF_VECTOR);
    EXPECT_EQ(CountsOf(copy), CountsOf(source));
    ASSERT_EQ(VectorRewind(copy.handle()), IX_OK);
    EXPECT_EQ(WalkForward(copy), expected);
  }
}

// Copying a result vector after hits already appended counts as appending its shifted hits one by
// one would, and so does a hit appended after it: when it opens a record of its own, when it
// continues the last record appended or goes back before it, when its first record is 0, and across
// windows.
TEST(CopyFrom, CountsAsAppendingHitByHit) {
  struct Case {
    const char* name;
    std::vector<Pos> before;
    std::vector<Pos> source;
    uint32_t shift;
  };
  const std::vector<Case> cases = {
      {"into an empty vector", {}, {{2, 3}, {2, 5}, {4, 1}}, 10},
      {"after a lower record", {{3, 2}, {3, 9}}, {{1, 4}, {1, 6}, {2, 1}}, 5},
      {"continuing the last record", {{6, 2}}, {{1, 4}, {1, 6}, {2, 1}}, 5},
      {"going back before it", {{6, 8}}, {{1, 4}, {1, 9}, {3, 1}}, 5},
      {"from record 0", {{1, 2}}, {{0, 0}, {0, 3}, {2, 1}}, 4},
      {"at word 0 in a new record", {{1, 2}}, {{1, 0}, {1, 0}, {2, 0}}, 3},
      {"beyond the first window", {{1, 1}}, Hits(400), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector source(c.source);
    Vector copy(c.before);
    ASSERT_EQ(copy.object().CopyFrom(&source.object(), c.shift), IX_OK);
    std::vector<Pos> appended = c.before;
    for (const Pos& p : c.source) appended.push_back({p.record + c.shift, p.word});
    Vector reference(appended);
    // A hit appended after the copy is counted against the last word copied.
    const Pos next{appended.back().record, 1};
    ASSERT_EQ(VectorAddHit(copy.handle(), next.record, next.word), IX_OK);
    ASSERT_EQ(VectorAddHit(reference.handle(), next.record, next.word), IX_OK);
    appended.push_back(next);
    EXPECT_EQ(CountsOf(copy), CountsOf(reference));
    EXPECT_EQ(copy.object().LastRecord(), reference.object().LastRecord());
    ASSERT_EQ(VectorRewind(copy.handle()), IX_OK);
    EXPECT_EQ(WalkForward(copy), appended);
  }
}

// Gathering sources at once gives what copying them one after another gives: the same hits,
// counts and status, whether the sources continue one another (their counts are added), overlap
// (the hits are counted again) or shift a record past 2^32 - 1. The sources spill to overflow
// files, which the workers read back; the gathered vector holds them all in one window.
TEST(GatherFrom, AnswersAsCopyingInTurn) {
  struct Case {
    const char* name;
    std::vector<uint32_t> hits;     // of each source
    std::vector<uint32_t> offsets;  // added to each source's records; empty: continuing
    bool sharedOut;                 // the workers copy the sources
  };
  const Case cases[] = {
      {"continuing sources", {30000, 0, 25000, 1, 20000}, {}, true},
      {"overlapping sources", {30000, 25000, 20000}, {0, 10, 5}, true},
      {"a record shifted past 2^32 - 1", {30000, 40000}, {0, UINT32_MAX - 100}, true},
      {"too few hits to share out", {100, 200}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryWorkersT workers(3);
    std::vector<std::unique_ptr<Vector>> sources;
    std::vector<UncompressedQueryVectorT*> objects;
    std::vector<uint32_t> offsets = c.offsets;
    uint32_t records = 0;
    for (const uint32_t count : c.hits) {
      const std::vector<Pos> hits = Hits(count);
      sources.push_back(std::make_unique<Vector>(hits));
      objects.push_back(&sources.back()->object());
      if (c.offsets.empty()) offsets.push_back(records);
      records += count > 0 ? hits.back().record : 0;
    }
    int32_t status;
    const auto gathered = UncompressedQueryVectorT::Create(64 << 20, &status);
    const auto inTurn = UncompressedQueryVectorT::Create(64 << 20, &status);
    int32_t wanted = IX_OK;
    for (size_t i = 0; i < objects.size() && wanted == IX_OK; ++i) {
      wanted = inTurn->CopyFrom(objects[i], offsets[i]);
    }
    ASSERT_EQ(gathered->GatherFrom(objects, offsets, &workers), wanted);
    EXPECT_EQ(workers.Threads() > 0, c.sharedOut);
    if (wanted != IX_OK) continue;
    EXPECT_EQ(gathered->TotalHits(), inTurn->TotalHits());
    EXPECT_EQ(gathered->Records(), inTurn->Records());
    EXPECT_EQ(gathered->Positions(), inTurn->Positions());
    EXPECT_EQ(gathered->LastRecord(), inTurn->LastRecord());
    ASSERT_EQ(gathered->Rewind(), IX_OK);
    ASSERT_EQ(inTurn->Rewind(), IX_OK);
    for (uint32_t i = 0; i < inTurn->TotalHits(); ++i) {
      ASSERT_EQ(gathered->Current().record, inTurn->Current().record) << i;
      ASSERT_EQ(gathered->Current().word, inTurn->Current().word) << i;
      gathered->Next();
      inTurn->Next();
    }
  }
}

}  // namespace
}  // namespace tessel
