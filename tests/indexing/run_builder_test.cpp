#include "indexing/run_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "indexing/run_store.h"
#include "indexing/run_test_support.h"
#include "tessel32.h"

namespace tessel_test {
namespace {

using tessel::RunBuilderT;

constexpr int kAdded = RunBuilderT::kAdded;
constexpr int kFull = RunBuilderT::kFull;
constexpr uint32_t kNoTags[4] = {0, 0, 0, 0};

int AddOnce(RunBuilderT& table, const std::string& word, bool* stored, bool special = false) {
  return table.Add(reinterpret_cast<const uint8_t*>(word.data()),
                   static_cast<uint8_t>(word.size()), special, stored);
}

const DecodedEntry* Find(const DecodedRun& run, const std::string& key) {
  for (const DecodedEntry& entry : run) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::vector<Posting> PostingsOf(const DecodedRun& run, const std::string& key) {
  const DecodedEntry* entry = Find(run, key);
  return entry == nullptr ? std::vector<Posting>() : entry->postings;
}

// Every posting of key over all runs, in run order, and its summed occurrences.
struct Collected {
  uint32_t occurrences = 0;
  std::vector<Posting> postings;
};
Collected Collect(const std::vector<DecodedRun>& runs, const std::string& key) {
  Collected all;
  for (const DecodedRun& run : runs) {
    if (const DecodedEntry* entry = Find(run, key)) {
      all.occurrences += entry->header.occurrences;
      all.postings.insert(all.postings.end(), entry->postings.begin(), entry->postings.end());
    }
  }
  return all;
}

// Posting indices start at 1; the add whose posting takes index capacity - 1 answers full,
// whether that posting belongs to a new word or to one already in the table. Postings fill
// the largest buffer, then what the smallest leaves beside its 4096-byte scratch area (its
// 60000 bytes cannot take the hash table).
TEST(RunBuilder, AnswersFullOnlyWhenTheNextPostingIndexReachesTheCapacity) {
  struct Case {
    int mode;
    int32_t bufferBytes;
    uint32_t capacity;
  };
  constexpr uint32_t kSpare = 60000 - 4096;
  const Case cases[] = {{RECORD_MODE, 60000, 60000 / 4 + kSpare / 4 - 2},
                        {WORD_MODE, 60000, 60000 / 8 + kSpare / 8 - 2},
                        {IDF_MODE, 60000, 60000 / 6 + kSpare / 6 - 2},
                        {RECORD_MODE, 400000, 65535}};
  for (const Case& c : cases) {
    for (bool lastWordIsNew : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", buffers " << c.bufferBytes
                                      << ", new word last " << lastWordIsNew);
      TableSession session(c.mode, {c.bufferBytes, c.bufferBytes, c.bufferBytes});
      ASSERT_EQ(session.table().PostingCapacity(), c.capacity);
      // Each add makes one posting: "w" in a new record in RECORD_MODE and IDF_MODE, one more
      // occurrence in WORD_MODE.
      bool stored = false;
      for (uint32_t index = 1; index + 3 <= c.capacity; ++index) {
        ASSERT_EQ(AddOnce(session.table(), "w", &stored), kAdded) << index;
        if (c.mode != WORD_MODE) session.Record();
      }
      EXPECT_EQ(AddOnce(session.table(), lastWordIsNew ? "n" : "w", &stored), kAdded);
      if (c.mode != WORD_MODE && !lastWordIsNew) session.Record();
      EXPECT_EQ(AddOnce(session.table(), lastWordIsNew ? "m" : "w", &stored), kFull);
      EXPECT_TRUE(stored);
    }
  }
}

TEST(RunBuilder, SameWordTwiceInOneRecord) {
  struct Case {
    int mode;
    std::vector<Posting> postings;
  };
  const Case cases[] = {{RECORD_MODE, {{1, 0}}},
                        {WORD_MODE, {{1, 1}, {1, 2}}},
                        {IDF_MODE, {{1, 2}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TableSession session(c.mode, {60000, 60000, 60000});
    session.Word("cat");
    session.Word("cat");
    session.Finish();
    const auto runs = session.Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 1u);
    EXPECT_EQ(runs[0][0].header.occurrences, 2u);
    EXPECT_EQ(runs[0][0].postings, c.postings);
  }
}

// One word 100000 times in one record: RECORD_MODE and IDF_MODE keep one posting (the
// frequency stops at 49152), WORD_MODE makes a posting per occurrence over several runs
// written inside the record, with positions that go on counting.
TEST(RunBuilder, RepeatsBeyond65535CountRightAndPositionsContinueAcrossRuns) {
  constexpr uint32_t kRepeats = 100000;
  for (int mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    TableSession session(mode, {60000, 60000, 60000});
    for (uint32_t i = 0; i < kRepeats; ++i) session.Word("echo");
    session.Record();
    session.Word("echo");
    session.Finish();
    const auto runs = session.Runs();
    const Collected echo = Collect(runs, "echo");
    EXPECT_EQ(echo.occurrences, kRepeats + 1);
    std::vector<Posting> expected;
    if (mode == RECORD_MODE) expected = {{1, 0}, {2, 0}};
    if (mode == IDF_MODE) expected = {{1, 49152}, {2, 1}};
    if (mode == WORD_MODE) {
      EXPECT_GT(runs.size(), kRepeats / 65535);
      for (uint32_t position = 1; position <= kRepeats; ++position) {
        expected.emplace_back(1, position);
      }
      expected.emplace_back(2, 1);
    }
    EXPECT_EQ(echo.postings, expected);
  }
}

TEST(RunBuilder, RunsSortKeysAsUnsignedBytesShorterFirst) {
  const std::string longKey(200, 'a');
  // The last four share their first six bytes, which decide most comparisons alone.
  const std::string zeroEnded("abcdef\0", 7);
  const std::vector<std::string> words = {"b",    "",       "\x80",   "a",       longKey,  "ab",
                                          "\x7f", "\xff",   "abcdefz", "abcdef", zeroEnded,
                                          "abcdefa"};
  TableSession session(RECORD_MODE, {60000, 60000, 60000});
  for (const std::string& word : words) session.Word(word);
  session.Finish();
  const auto runs = session.Runs();
  ASSERT_EQ(runs.size(), 1u);
  std::vector<std::string> keys;
  for (const DecodedEntry& entry : runs[0]) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "a", longKey, "ab", "abcdef", zeroEnded,
                                            "abcdefa", "abcdefz", "b", "\x7f", "\x80", "\xff"}));
  EXPECT_EQ(PostingsOf(runs[0], ""), (std::vector<Posting>{{1, 0}}));
}

TEST(RunBuilder, RunOfOneWordWithOnePosting) {
  TableSession session(RECORD_MODE, {60000, 60000, 60000});
  session.Word("hello");
  session.Finish();
  const std::string data = FileBytes(session.store()->DataFile());
  // Key, header and the posting: record 1 flagged as the entry's first, 1 << 1 | 1.
  EXPECT_EQ(data.size(), 1u + 5 + 12 + 1);
  EXPECT_EQ(data.back(), '\x03');
  ASSERT_TRUE(session.store()->OpenForReading(4096));
  ASSERT_TRUE(session.store()->ReadDirectoryEntry(0));
  EXPECT_EQ(session.store()->CurrentEntry().start, 0u);
  EXPECT_EQ(session.store()->CurrentEntry().length, data.size());
  EXPECT_EQ(session.store()->CurrentEntry().words, 1u);
  session.store()->Close();
}

TEST(RunBuilder, WordWith2000PostingsIsWrittenWhole) {
  TableSession session(RECORD_MODE, {60000, 60000, 60000});
  for (int record = 1; record <= 2000; ++record) {
    session.Word("w");
    session.Record();
  }
  session.Finish();
  const auto runs = session.Runs();
  ASSERT_EQ(runs.size(), 1u);
  const DecodedEntry* w = Find(runs[0], "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->header.postings, 2000u);
  EXPECT_EQ(w->header.dataLength, 2000u);  // each record one after the one before: one byte
  EXPECT_EQ(w->header.occurrences, 2000u);
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(w->postings[i].first, i + 1);
}

TEST(RunBuilder, RunIsCutAfter65535RecordsAndRecordNumbersStayAbsolute) {
  TableSession session(RECORD_MODE, {60000, 60000, 60000});
  session.Word("first");
  for (uint32_t record = 1; record < 65535; ++record) session.Record();
  EXPECT_EQ(session.store()->RunCount(), 0u);
  session.Word("last");
  session.Record();
  EXPECT_EQ(session.store()->RunCount(), 1u);
  session.Word("next");
  session.Record();
  session.Word("next");
  session.Finish();
  const auto runs = session.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(PostingsOf(runs[0], "first"), (std::vector<Posting>{{1, 0}}));
  EXPECT_EQ(PostingsOf(runs[0], "last"), (std::vector<Posting>{{65535, 0}}));
  EXPECT_EQ(PostingsOf(runs[1], "next"), (std::vector<Posting>{{65536, 0}, {65537, 0}}));
}

TEST(RunStore, DirectoryEntriesFollowTheReservedHead) {
  TableSession session(RECORD_MODE, {60000, 60000, 60000});
  const uint32_t tags[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  session.Word("a");
  EXPECT_EQ(session.table().WriteRun(tags[0], false), 0);
  session.Word("b");
  session.Word("c");
  EXPECT_EQ(session.table().WriteRun(tags[1], false), 0);
  EXPECT_EQ(session.table().WriteRun(tags[2], true), 0);
  const std::string directory = FileBytes(session.store()->DirectoryFile());
  ASSERT_EQ(directory.size(), 48u + 3 * 28);
  const uint32_t lengthA = 1 + 1 + 12 + 1;
  const uint32_t expected[3][3] = {{0, lengthA, 1}, {lengthA, 2 * lengthA, 2}, {3 * lengthA, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    const size_t at = 48 + 28 * i;
    SCOPED_TRACE(at);
    EXPECT_EQ(Le32(directory, at), expected[i][0]);
    EXPECT_EQ(Le32(directory, at + 4), expected[i][1]);
    EXPECT_EQ(Le32(directory, at + 8), expected[i][2]);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(Le32(directory, at + 12 + 4 * t), tags[i][t]);
  }
}

// A special word makes a posting only when it is new to the run; the posting names the run's
// first record and word position 1.
TEST(RunBuilder, SpecialWords) {
  TableSession session(WORD_MODE, {60000, 60000, 60000});
  session.Word("a");
  session.Record();
  session.Record();
  session.Word("a", /*special=*/true);
  session.Word("s", /*special=*/true);
  session.Word("a");
  EXPECT_EQ(session.table().WriteRun(kNoTags, false), 0);
  session.Record();
  session.Word("t", /*special=*/true);
  session.Finish();
  const auto runs = session.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(PostingsOf(runs[0], "a"), (std::vector<Posting>{{1, 1}, {3, 2}}));
  EXPECT_EQ(PostingsOf(runs[0], "s"), (std::vector<Posting>{{1, 1}}));
  // The second run began in record 3.
  EXPECT_EQ(PostingsOf(runs[1], "t"), (std::vector<Posting>{{3, 1}}));
}

// norm = sqrt(sum of ln(f + 1)^2) over the record's words, in 32-bit float; an empty record
// has norm 0 and moves neither extreme. A run written inside a record changes nothing: the
// last record counts "d" from before the run as well as "e e" after it.
TEST(RunBuilder, RecordNorms) {
  const float ln2 = std::log(2.0f);
  const float ln3 = std::log(3.0f);
  const float ln4 = std::log(4.0f);
  const float first = std::sqrt(ln4 * ln4 + ln2 * ln2);
  EXPECT_NEAR(first, 1.54993f, 1e-5f);
  for (int mode : {WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    TableSession session(mode, {60000, 60000, 60000});
    for (const char* word : {"a", "b", "a", "a"}) session.Word(word);
    session.Record();
    session.Record();
    session.Word("c");
    session.Record();
    session.Word("d");
    EXPECT_EQ(session.table().WriteRun(kNoTags, false), 0);
    session.Word("e");
    session.Word("e");
    session.Finish();
    const float last = std::sqrt(ln3 * ln3 + ln2 * ln2);
    EXPECT_EQ(session.Norms(), (std::vector<float>{first, 0.0f, ln2, last}));
    EXPECT_EQ(session.largest(), first);
    EXPECT_EQ(session.smallest(), ln2);
  }
}

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Indexes the records "before", record and "after", writing a run before each word of record
// whose index is in cuts (and wherever the table fills); returns the bits of the three norms.
std::vector<uint32_t> NormBitsAroundRecord(TableSession& session,
                                           const std::vector<std::string>& record,
                                           const std::vector<size_t>& cuts) {
  session.Word("before");
  session.Record();
  for (size_t i = 0; i < record.size(); ++i) {
    if (std::find(cuts.begin(), cuts.end(), i) != cuts.end()) {
      EXPECT_EQ(session.table().WriteRun(kNoTags, false), 0);
    }
    session.Word(record[i]);
  }
  session.Record();
  session.Word("after");
  session.Finish();
  std::vector<uint32_t> bits;
  for (float norm : session.Norms()) bits.push_back(Bits(norm));
  return bits;
}

// A record cut by runs anywhere (once, twice, or with words repeating across the cuts) gets
// the very bits of the same record uncut, and its postings are the same, spread over the runs.
TEST(RunBuilder, RecordSplitByRunsKeepsTheNormOfItsWholeWordList) {
  const std::vector<std::string> record = {"to", "be", "or", "not", "to", "be", "that",
                                           "is", "the", "question", "to", "ask", "be"};
  const auto indexRecord = [&](int mode, const std::vector<size_t>& cuts) {
    TableSession session(mode, {60000, 60000, 60000});
    const std::vector<uint32_t> bits = NormBitsAroundRecord(session, record, cuts);
    std::vector<std::pair<std::string, std::vector<Posting>>> postings;
    for (const std::string& word : record) {
      postings.emplace_back(word, Collect(session.Runs(), word).postings);
    }
    return std::make_pair(bits, postings);
  };
  for (int mode : {WORD_MODE, IDF_MODE}) {
    const auto uncut = indexRecord(mode, {});
    ASSERT_EQ(uncut.first.size(), 3u);
    for (const std::vector<size_t>& cuts : std::vector<std::vector<size_t>>{
             {0}, {1}, {4}, {7}, {12}, {2, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", first cut " << cuts[0]
                                      << ", cuts " << cuts.size());
      const auto cut = indexRecord(mode, cuts);
      EXPECT_EQ(cut.first, uncut.first);
      if (mode == WORD_MODE) {
        EXPECT_EQ(cut.second, uncut.second);
      }
    }
  }
}

// A record with more distinct words than the word area holds is cut by runs that cannot keep
// its words in the table; they are spilled and merged at its close, so its norm has the bits
// of the same record indexed with large buffers, whichever words repeat across the cuts and
// whether a later cut keeps the words again.
TEST(RunBuilder, RecordThatOutgrowsTheBuffersKeepsTheNormOfItsWholeWordList) {
  std::vector<std::string> record;
  for (int i = 0; i < 700; ++i) record.push_back("w" + std::to_string(i * 7919 % 1000));
  for (int i = 0; i < 700; i += 3) record.push_back(record[i]);
  const auto norms = [&](int mode, std::vector<int32_t> sizes, bool cutNearTheEnd) {
    TableSession session(mode, std::move(sizes));
    return NormBitsAroundRecord(session, record,
                                cutNearTheEnd ? std::vector<size_t>{record.size() - 5}
                                              : std::vector<size_t>{});
  };
  for (int mode : {WORD_MODE, IDF_MODE}) {
    const std::vector<uint32_t> uncut = norms(mode, {60000, 60000, 60000}, false);
    ASSERT_EQ(uncut.size(), 3u);
    for (const std::vector<int32_t>& sizes : std::vector<std::vector<int32_t>>{
             {60000, 2000, 1000}, {60000, 700, 300}, {60000, 60000, 300}}) {
      for (bool cutNearTheEnd : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", word area " << sizes[1]
                                        << ", cut near the end " << cutNearTheEnd);
        EXPECT_EQ(norms(mode, sizes, cutNearTheEnd), uncut);
      }
    }
  }
}

// The session writes the run when an add that stored its word answers full, and does not add
// that word again: every occurrence is in exactly one run.
TEST(RunBuilder, WordThatFillsTheTableIsIndexedOnce) {
  for (int mode : {WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    TableSession session(mode, {1200, 1200, 1200});
    constexpr int kWords = 400;  // enough to fill the table several times
    uint32_t fullAnswers = 0;
    for (int i = 0; i < kWords; ++i) {
      const std::string word = Numbered("w", i);
      const uint32_t runsBefore = session.store()->RunCount();
      if (session.Word(word) == kFull) {
        ++fullAnswers;
        EXPECT_EQ(session.store()->RunCount(), runsBefore + 1);
      }
      if (mode == IDF_MODE) session.Word(word);
    }
    session.Finish();
    EXPECT_GT(fullAnswers, 2u);
    const auto runs = session.Runs();
    for (int i = 0; i < kWords; ++i) {
      const Collected all = Collect(runs, Numbered("w", i));
      SCOPED_TRACE(i);
      if (mode == WORD_MODE) {
        EXPECT_EQ(all.occurrences, 1u);
        EXPECT_EQ(all.postings, (std::vector<Posting>{{1, i + 1u}}));
      } else {
        EXPECT_EQ(all.occurrences, 2u);
        uint32_t weight = 0;
        for (const Posting& p : all.postings) weight += p.second;
        EXPECT_EQ(weight, 2u);
      }
    }
  }
}

// Once the word area is full, words take the posting area from its end down (the smallest
// buffer's spare bytes first, then the largest buffer's), so a run holds more words than the
// word area alone: here record r holds the new word "w<r>" and again "w<r/2>", so that the
// postings of old words come between the new nodes. Every word keeps all its postings.
TEST(RunBuilder, WordsOutgrowingTheWordAreaTakeThePostingArea) {
  constexpr uint32_t kWordAreaBytes = 3000;
  for (int mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    TableSession session(mode, {20000, kWordAreaBytes, 5000});
    uint32_t records = 0;
    while (session.store()->RunCount() == 0) {
      const std::string word = Numbered("w", records);
      session.Word(word);
      session.Word(Numbered("w", records / 2));
      ++records;
      session.Record();
    }
    session.Finish();
    const auto runs = session.Runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_GT(runs[0].size(), kWordAreaBytes / (21 + 4) * 2);
    for (uint32_t i = 0; i < records; ++i) {
      SCOPED_TRACE(i);
      const Collected all = Collect(runs, Numbered("w", i));
      std::vector<uint32_t> expected = {i + 1};
      if (2 * i < records) expected.push_back(2 * i + 1);
      if (2 * i + 1 < records) expected.push_back(2 * i + 2);
      if (i == 0) expected = {1, 2};
      std::vector<uint32_t> got;
      for (const Posting& p : all.postings) got.push_back(p.first);
      got.erase(std::unique(got.begin(), got.end()), got.end());
      EXPECT_EQ(got, expected);
    }
  }
}

// With room for far more words than hash entries, the table takes words until a probe
// sequence finds no free entry (at the latest when the 16384 entries are taken): that word
// is not stored, and goes into the next run.
TEST(RunBuilder, WordBeyondTheProbeLimitIsAddedAfterTheRun) {
  TableSession session(RECORD_MODE, {600000, 600000, 70000});
  bool stored = true;
  uint32_t words = 0;
  while (stored && words <= 16384) {
    const int answer = AddOnce(session.table(), Numbered("w", words), &stored);
    ASSERT_EQ(answer, stored ? kAdded : kFull) << words;
    if (stored) ++words;
  }
  EXPECT_GT(words, 8192u);
  EXPECT_LE(words, 16384u);
  EXPECT_EQ(session.table().WriteRun(kNoTags, false), 0);
  EXPECT_EQ(AddOnce(session.table(), Numbered("w", words), &stored), kAdded);
  EXPECT_TRUE(stored);
  session.Finish();
  const auto runs = session.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), words);
  ASSERT_EQ(runs[1].size(), 1u);
  EXPECT_EQ(runs[1][0].key, Numbered("w", words));
}

// The largest buffer holds the postings, the middle one the words (equal sizes keep the
// caller's order); the smallest holds the hash table when it has 65536 bytes and the scratch
// area when it has room for it.
TEST(RunBuilder, PlacesTablesInTheCallersBuffers) {
  struct Case {
    std::vector<int32_t> sizes;
    int postings;
    int words;
    int smallest;
    bool hashInSmallest;
    int scratchOffset;  // in the smallest buffer, -1 when obtained separately
  };
  const Case cases[] = {{{100000, 80000, 70000}, 0, 1, 2, true, 65536},
                        {{70000, 100000, 80000}, 1, 2, 0, true, 65536},
                        {{100000, 80000, 65536}, 0, 1, 2, true, -1},
                        {{100000, 80000, 5000}, 0, 1, 2, false, 0},
                        {{60000, 60000, 60000}, 0, 1, 2, false, 0},
                        {{1000, 3000, 2000}, 1, 2, 0, false, -1}};
  constexpr uint8_t kPattern = 0xAB;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sizes[0] << " " << c.sizes[1] << " " << c.sizes[2]);
    CallerBuffers buffers(c.sizes);
    for (auto& block : buffers.blocks) std::fill(block.begin(), block.end(), kPattern);
    tessel::MFileT store;
    ASSERT_TRUE(store.OpenForWriting(4096));
    RunBuilderT table(RECORD_MODE, buffers.Data(0), buffers.Size(0), buffers.Data(1),
                      buffers.Size(1), buffers.Data(2), buffers.Size(2), nullptr, nullptr,
                      nullptr, &store);
    const std::vector<uint8_t>& smallest = buffers.blocks[c.smallest];
    const bool hashZeroed = smallest.size() >= 65536 &&
                            std::all_of(smallest.begin(), smallest.begin() + 65536,
                                        [](uint8_t b) { return b == 0; });
    EXPECT_EQ(hashZeroed, c.hashInSmallest);
    bool stored = false;
    EXPECT_EQ(AddOnce(table, "xyz", &stored), kAdded);
    // Posting 1 (record 1, no next) and the word's node, whose key is its last field.
    const uint8_t posting[4] = {1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buffers.blocks[c.postings].data() + 4, posting, 4), 0);
    const std::vector<uint8_t>& words = buffers.blocks[c.words];
    const uint8_t key[] = {3, 'x', 'y', 'z'};
    EXPECT_NE(std::search(words.begin(), words.end(), std::begin(key), std::end(key)),
              words.end());
    // Writing the run encodes the posting in the scratch area: record 1, first of its entry.
    EXPECT_EQ(table.WriteRun(kNoTags, true), 0);
    if (c.scratchOffset >= 0) {
      EXPECT_EQ(smallest[c.scratchOffset], 3);
    } else {
      EXPECT_TRUE(std::all_of(smallest.begin() + (c.hashInSmallest ? 65536 : 0), smallest.end(),
                              [](uint8_t b) { return b == kPattern; }));
    }
  }
}

TEST(RunBuilder, NullBuffersAreReplacedBy60000ByteBlocks) {
  tessel::MFileT store;
  ASSERT_TRUE(store.OpenForWriting(4096));
  TemporaryFile norms;
  float largest = 0.0f;
  float smallest = 1e30f;
  RunBuilderT table(WORD_MODE, nullptr, 0, nullptr, 100, nullptr, 0, norms.file.get(), &largest,
                    &smallest, &store);
  EXPECT_EQ(table.PostingCapacity(), 60000u / 8 + (60000u - 4096) / 8 - 2);
  bool stored = false;
  EXPECT_EQ(AddOnce(table, "word", &stored), kAdded);
  EXPECT_EQ(table.CloseLastRecord(), 0);
  EXPECT_EQ(table.WriteRun(kNoTags, true), 0);
  const auto runs = DecodeStore(store, WORD_MODE);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].size(), 1u);
  EXPECT_EQ(runs[0][0].postings, (std::vector<Posting>{{1, 1}}));
}

TEST(RunBuilder, UnknownModeMakesAnInvalidTableThatWritesEmptyRuns) {
  TableSession session(4, {60000, 60000, 60000});
  bool stored = true;
  EXPECT_EQ(AddOnce(session.table(), "word", &stored), RunBuilderT::kInvalid);
  EXPECT_FALSE(stored);
  session.Record();
  session.Finish();
  const auto runs = session.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].empty());
}

}  // namespace
}  // namespace tessel_test
