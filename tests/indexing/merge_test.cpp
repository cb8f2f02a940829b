#include "indexing/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "indexing/run_pipe.h"
#include "indexing/run_store.h"
#include "indexing/run_test_support.h"
#include "tessel32.h"

namespace tessel_test {
namespace {

using tessel::MergeT;
using tessel::MFileT;

DecodedEntry MakeEntry(const std::string& key, uint32_t occurrences,
                       std::vector<Posting> postings, int mode) {
  DecodedEntry entry;
  entry.key = key;
  entry.header.occurrences = occurrences;
  entry.header.postings = static_cast<uint32_t>(postings.size());
  entry.header.dataLength = static_cast<uint32_t>(EncodePostings(postings, mode).size());
  entry.postings = std::move(postings);
  return entry;
}

// A closed store holding the given runs.
std::unique_ptr<MFileT> WriteStore(const std::vector<DecodedRun>& runs, int mode) {
  auto store = std::make_unique<MFileT>();
  EXPECT_TRUE(store->OpenForWriting(4096));
  const uint32_t tags[4] = {7, 7, 7, 7};
  for (const DecodedRun& run : runs) WriteRun(store.get(), run, mode, tags);
  EXPECT_TRUE(store->Close());
  return store;
}

void ExpectSameRun(const DecodedRun& actual, const DecodedRun& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(actual[i].key, expected[i].key);
    EXPECT_EQ(actual[i].header.occurrences, expected[i].header.occurrences);
    EXPECT_EQ(actual[i].header.dataLength, expected[i].header.dataLength);
    EXPECT_EQ(actual[i].header.postings, expected[i].header.postings);
    EXPECT_EQ(actual[i].postings, expected[i].postings);
  }
}

// Merges with three buffers of the given sizes (-1: a null buffer); returns the single run.
struct MergeResult {
  DecodedRun run;
  uint32_t passes = 0;
  uint32_t steps = 0;
};
MergeResult MergeWith(std::unique_ptr<MFileT> store, const std::vector<int32_t>& sizes,
                      int mode) {
  std::vector<uint8_t> blocks[3];
  void* data[3];
  for (int i = 0; i < 3; ++i) {
    blocks[i].resize(std::max(sizes[i], 0));
    data[i] = sizes[i] < 0 ? nullptr : blocks[i].data();
  }
  MergeT merge(data[0], sizes[0], data[1], sizes[1], data[2], sizes[2]);
  MergeResult result;
  EXPECT_EQ(merge.Merge(std::move(store)), 1);
  std::unique_ptr<MFileT> merged = merge.TakeMergedStore();
  if (merged == nullptr) return result;
  const auto runs = DecodeStore(*merged, mode);
  EXPECT_EQ(runs.size(), 1u);
  if (!runs.empty()) result.run = runs[0];
  result.passes = merge.Passes();
  result.steps = merge.Steps();
  return result;
}

TEST(Merge, SingleRunIsPassedOnUnchanged) {
  const std::vector<DecodedRun> runs = {
      {MakeEntry("a", 2, {{1, 0}}, RECORD_MODE), MakeEntry("b", 1, {{2, 0}}, RECORD_MODE)}};
  std::unique_ptr<MFileT> store = WriteStore(runs, RECORD_MODE);
  MFileT* original = store.get();
  const std::string data = FileBytes(store->DataFile());
  const std::string directory = FileBytes(store->DirectoryFile());
  MergeT merge(nullptr, 0, nullptr, 0, nullptr, 0);
  ASSERT_EQ(merge.Merge(std::move(store)), 1);
  std::unique_ptr<MFileT> merged = merge.TakeMergedStore();
  EXPECT_EQ(merged.get(), original);
  EXPECT_EQ(merge.Passes(), 0u);
  EXPECT_EQ(FileBytes(merged->DataFile()), data);
  EXPECT_EQ(FileBytes(merged->DirectoryFile()), directory);
}

// 40 runs: with three 60000-byte buffers (13 slices each, 39 in all) the first pass merges
// only runs 1 and 2, so that the last step takes that run and runs 3 to 40. A pass that
// cannot leave at most the fan-in merges every run: with a fan-in of 3, 40 runs become 14,
// then 5, then the first 3 of those one, and the last step takes the 3 left. The fan-in
// follows the buffers: a null buffer counts as 60000 bytes, buffers holding fewer than two
// slices are replaced by one 60000-byte block, and no step merges more than 512 runs.
TEST(Merge, PassesFollowTheFanInOfTheBuffers) {
  struct Case {
    uint32_t runs;
    std::vector<int32_t> sizes;
    uint32_t passes;
    uint32_t steps;
  };
  const Case cases[] = {{39, {60000, 60000, 60000}, 1, 1},
                        {40, {60000, 60000, 60000}, 2, 1 + 1},
                        {40, {-1, -1, -1}, 2, 1 + 1},
                        {40, {5000, 5000, 5000}, 4, 14 + 5 + 1 + 1},
                        {40, {1000, 1000, 1000}, 2, 3 + 1},
                        {40, {200000, 5000, 0}, 1, 1},
                        {600, {1000000, 1000000, 1000000}, 2, 1 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.runs << " runs, " << c.sizes[0] << " " << c.sizes[1]
                                    << " " << c.sizes[2]);
    std::vector<DecodedRun> runs;
    for (uint32_t r = 1; r <= c.runs; ++r) {
      DecodedRun run = {MakeEntry("common", r, {{r, 0}}, RECORD_MODE),
                        MakeEntry(Numbered("k", 1000 + r), 1, {{r, 0}}, RECORD_MODE)};
      if (r % 3 == 0) run.push_back(MakeEntry("third", 2, {{r, 0}, {r + 1, 0}}, RECORD_MODE));
      runs.push_back(run);
    }
    const MergeResult result = MergeWith(WriteStore(runs, RECORD_MODE), c.sizes, RECORD_MODE);
    EXPECT_EQ(result.passes, c.passes);
    EXPECT_EQ(result.steps, c.steps);
    ExpectSameRun(result.run, ExpectedMerge(runs));
  }
}

TEST(Merge, WordInSeveralRunsIsWrittenOnceWithSummedHeader) {
  std::vector<DecodedRun> runs;
  for (uint32_t r = 1; r <= 10; ++r) {
    DecodedRun run = {MakeEntry(Numbered("a", r), 1, {{10 * r, 1}}, WORD_MODE)};
    if (r == 2 || r == 5 || r == 9) {
      std::vector<Posting> postings;
      for (uint32_t i = 0; i < r; ++i) postings.emplace_back(10 * r, i + 1);
      run.push_back(MakeEntry("x", r, postings, WORD_MODE));
    }
    runs.push_back(run);
  }
  const MergeResult result = MergeWith(WriteStore(runs, WORD_MODE), {60000, 60000, 60000},
                                       WORD_MODE);
  ASSERT_FALSE(result.run.empty());
  const DecodedEntry& x = result.run.back();
  EXPECT_EQ(x.key, "x");
  EXPECT_EQ(x.header.occurrences, 2u + 5 + 9);
  EXPECT_EQ(x.header.postings, 2u + 5 + 9);
  // Each run's stretch starts with its absolute record (20 and 50 take one byte, 90 two), and
  // every posting after it takes one byte for the record and one for the position.
  EXPECT_EQ(x.header.dataLength, 2u * (2 + 5 + 9) + 1);
  ASSERT_EQ(x.postings.size(), 16u);
  EXPECT_EQ(x.postings[0], Posting(20, 1));
  EXPECT_EQ(x.postings[2], Posting(50, 1));
  EXPECT_EQ(x.postings[7], Posting(90, 1));
  EXPECT_EQ(x.postings[15], Posting(90, 9));
  ExpectSameRun(result.run, ExpectedMerge(runs));
}

TEST(Merge, RunsExhaustedInTheMiddleOfAStep) {
  DecodedRun alphabet;
  for (char c = 'a'; c <= 'z'; ++c) {
    alphabet.push_back(MakeEntry(std::string(1, c), 1, {{2, 0}}, IDF_MODE));
  }
  const std::vector<DecodedRun> runs = {{MakeEntry("a", 3, {{1, 3}}, IDF_MODE)},
                                        alphabet,
                                        {},
                                        {MakeEntry("m", 1, {{3, 1}}, IDF_MODE)}};
  const MergeResult result = MergeWith(WriteStore(runs, IDF_MODE), {60000, 60000, 60000},
                                       IDF_MODE);
  EXPECT_EQ(result.passes, 1u);
  ExpectSameRun(result.run, ExpectedMerge(runs));
}

// The words a session indexes, as the merged run must hold them: per word its occurrences and
// its postings with repeats within a record folded (RECORD_MODE, IDF_MODE) or one per
// occurrence (WORD_MODE).
class IndexModel {
 public:
  explicit IndexModel(int mode) : mode_(mode) {}

  void Add(const std::string& word, uint32_t record, uint32_t position) {
    Word& w = words_[word];
    ++w.occurrences;
    const bool sameRecord = !w.postings.empty() && w.postings.back().first == record;
    if (mode_ == WORD_MODE) {
      w.postings.emplace_back(record, position);
    } else if (mode_ == IDF_MODE && sameRecord) {
      ++w.postings.back().second;
    } else if (!sameRecord) {
      w.postings.emplace_back(record, mode_ == IDF_MODE ? 1 : 0);
    }
  }

  // A record cut by a run boundary has a posting at the end of one run and at the start of
  // the next; the segment encoder folds them, and so does this comparison.
  std::vector<Posting> Fold(const std::vector<Posting>& postings) const {
    if (mode_ == WORD_MODE) return postings;
    std::vector<Posting> folded;
    for (const Posting& p : postings) {
      if (!folded.empty() && folded.back().first == p.first) {
        folded.back().second += p.second;
      } else {
        folded.push_back(p);
      }
    }
    return folded;
  }

  void ExpectMatches(const DecodedRun& merged) const {
    ASSERT_EQ(merged.size(), words_.size());
    auto word = words_.begin();
    for (const DecodedEntry& entry : merged) {
      SCOPED_TRACE(testing::PrintToString(word->first));
      ASSERT_EQ(entry.key, word->first);
      EXPECT_EQ(entry.header.occurrences, word->second.occurrences);
      EXPECT_EQ(Fold(entry.postings), word->second.postings);
      ++word;
    }
  }

 private:
  struct Word {
    uint32_t occurrences = 0;
    std::vector<Posting> postings;
  };
  int mode_;
  std::map<std::string, Word> words_;  // std::string orders bytes as unsigned values
};

std::vector<std::string> RandomVocabulary(std::mt19937& random) {
  std::vector<std::string> words = {""};
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> shortLength(1, 10);
  std::uniform_int_distribution<int> longLength(128, 255);
  while (words.size() < 800) {
    const bool binary = words.size() % 7 == 0;
    const int length = words.size() % 50 == 0 ? longLength(random) : shortLength(random);
    std::string word;
    for (int i = 0; i < length; ++i) {
      word += static_cast<char>(binary ? anyByte(random) : letter(random));
    }
    words.push_back(word);
  }
  return words;
}

// Many words through the word table, its runs and a multi-pass merge, against the model.
TEST(Merge, MergedRunMatchesAModelOfTheIndexedWords) {
  for (int mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    std::mt19937 random(1234 + mode);
    const std::vector<std::string> vocabulary = RandomVocabulary(random);
    // Skewed towards the first words, as in text: repeats within records and across runs.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> recordLength(0, 40);
    TableSession session(mode, {5000, 6000, 5000});
    IndexModel model(mode);
    constexpr uint32_t kRecords = 3000;
    for (uint32_t record = 1; record <= kRecords; ++record) {
      const int length = record % 10 == 0 ? 0 : recordLength(random);
      for (int position = 1; position <= length; ++position) {
        const double u = unit(random);
        const std::string& word = vocabulary[static_cast<size_t>(u * u * u * vocabulary.size())];
        session.Word(word);
        model.Add(word, record, position);
      }
      if (record < kRecords) session.Record();
    }
    session.Finish();
    if (mode != RECORD_MODE) {
      EXPECT_EQ(session.Norms().size(), kRecords);
    }
    EXPECT_GT(session.store()->RunCount(), 27u);
    const MergeResult result = MergeWith(std::move(session.store()), {5000, 6000, 5000}, mode);
    EXPECT_GE(result.passes, 3u);
    model.ExpectMatches(result.run);
  }
}

// The session's road: the passes before the last one on this thread, the last one on a
// worker thread into a store opened on a pipe, read here. The bytes read are those of the
// merge into a file, and the files merged from are deleted afterwards.
TEST(Merge, LastPassOnAWorkerThreadThroughAPipeGivesTheMergedRun) {
  std::vector<DecodedRun> runs;
  for (uint32_t r = 1; r <= 60; ++r) {
    DecodedRun run = {MakeEntry("common", r, {{r, 3}, {r, 9}}, WORD_MODE),
                      MakeEntry(Numbered("k", r % 17), 1, {{r, 1}}, WORD_MODE)};
    if (r % 4 == 0) run.push_back(MakeEntry(Numbered("z", r), 1, {{r, 2}}, WORD_MODE));
    std::sort(run.begin(), run.end(),
              [](const DecodedEntry& a, const DecodedEntry& b) { return a.key < b.key; });
    runs.push_back(run);
  }
  std::vector<uint8_t> blocks(3 * 5000);
  MergeT reference(blocks.data(), 5000, blocks.data() + 5000, 5000, blocks.data() + 10000, 5000);
  ASSERT_EQ(reference.Merge(WriteStore(runs, WORD_MODE)), 1);
  const std::unique_ptr<MFileT> merged = reference.TakeMergedStore();
  const std::string expected = FileBytes(merged->DataFile());
  ExpectSameRun(DecodeStore(*merged, WORD_MODE).at(0), ExpectedMerge(runs));

  const size_t filesBefore = TemporaryFileCount();
  MergeT merge(blocks.data(), 5000, blocks.data() + 5000, 5000, blocks.data() + 10000, 5000);
  ASSERT_EQ(merge.PrepareLastPass(WriteStore(runs, WORD_MODE)), 1);
  tessel::RunPipeT pipe(1000, 300);
  MFileT output;
  ASSERT_EQ(output.OpenForPipe(&pipe, 4096), 1);
  std::thread worker([&] { pipe.CloseWriting(merge.MergeLastPass(&output) != 0); });
  std::string received;
  while (!pipe.AtEnd()) {
    char byte = 0;
    ASSERT_TRUE(pipe.Read(&byte, 1));
    received += byte;
  }
  worker.join();
  EXPECT_TRUE(pipe.Complete());
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(merge.Passes(), reference.Passes());
  EXPECT_EQ(merge.DeleteSource(), 1);
  EXPECT_EQ(TemporaryFileCount(), filesBefore);
}

// Runs whose keys lie in different parts of the key order: the middle key of the last pass
// lies in the middle of them all, not in the middle of the largest one (the first, by one
// entry), and an empty run counts for nothing.
TEST(Merge, MiddleKeyHalvesAllTheRunsLeft) {
  std::vector<DecodedRun> runs;
  for (const char* prefix : {"a", "m", "z"}) {
    DecodedRun run;
    for (uint32_t i = 0; i < (runs.empty() ? 41u : 40u); ++i) {
      run.push_back(MakeEntry(Numbered(prefix, 100 + i), 1, {{i + 1, 1}}, WORD_MODE));
    }
    runs.push_back(run);
  }
  runs.push_back({});
  MergeT merge(nullptr, 0, nullptr, 0, nullptr, 0);
  ASSERT_EQ(merge.PrepareLastPass(WriteStore(runs, WORD_MODE)), 1);
  std::array<tessel::RunSpan, MergeT::kMaxFanIn> spans;
  uint32_t count = 0;
  ASSERT_EQ(merge.LastPassRuns(spans.data(), &count), 1);
  ASSERT_EQ(count, 4u);
  uint8_t key[256];
  ASSERT_EQ(merge.MiddleKey(key), 1);
  const std::string middle(reinterpret_cast<const char*>(key + 1), key[0]);
  EXPECT_GE(middle, "m110");
  EXPECT_LE(middle, "m130");
  EXPECT_EQ(merge.DeleteSource(), 1);
}

TEST(Merge, LeavesNoTemporaryFileBehind) {
  const size_t before = TemporaryFileCount();
  std::vector<DecodedRun> runs;
  for (uint32_t r = 1; r <= 10; ++r) runs.push_back({MakeEntry("w", 1, {{r, 0}}, RECORD_MODE)});
  {
    // Abandoned after a merge of three passes: the merger deletes the store it holds, and
    // every earlier pass's store is gone already.
    std::vector<uint8_t> blocks(3 * 5000);
    MergeT merge(blocks.data(), 5000, blocks.data() + 5000, 5000, blocks.data() + 10000, 5000);
    EXPECT_EQ(merge.Merge(WriteStore(runs, RECORD_MODE)), 1);
    EXPECT_EQ(merge.Passes(), 3u);
    EXPECT_EQ(TemporaryFileCount(), before + 2);
  }
  EXPECT_EQ(TemporaryFileCount(), before);
  std::unique_ptr<tessel::FileClassT> data;
  {
    MergeT merge(nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(merge.Merge(WriteStore(runs, RECORD_MODE)), 1);
    std::unique_ptr<MFileT> merged = merge.TakeMergedStore();
    EXPECT_EQ(TemporaryFileCount(), before + 2);
    EXPECT_TRUE(merged->ReleaseDirectory());
    data = merged->TakeDataFile();
    ASSERT_NE(data, nullptr);
  }
  // The taken data file outlives its store until its new owner deletes it.
  EXPECT_EQ(TemporaryFileCount(), before + 1);
  EXPECT_TRUE(data->Delete());
  EXPECT_EQ(TemporaryFileCount(), before);
}

}  // namespace
}  // namespace tessel_test
