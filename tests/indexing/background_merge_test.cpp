/*
 * Checks that runs split off from a growing store survive background merging with no posting lost
 * or reordered and no stray temporary file. Numbered runs are written to a store, SplitOff
 * detaches them as a group, and the worker takes each full group while the same store goes on
 * receiving runs. Finish must come before the results are handed to the final merge, which also
 * takes the store's remaining runs. The outcome is compared with a merge computed directly from
 * the runs.
 */
#include "indexing/background_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "indexing/merge.h"
#include "indexing/run_store.h"
#include "indexing/run_test_support.h"
#include "tessel32.h"

namespace tessel_test {
namespace {

using tessel::BackgroundMergeT;
using tessel::MergeT;
using tessel::MFileT;

constexpr uint32_t kTags[4] = {1, 2, 3, 4};

// Run n of a word-level session: record n + 1 holds "every" at position n and one of seven
// other words at position n + 1.
DecodedRun NumberedRun(uint32_t n) {
  // For n = 9 this gives record 10 with "every" at position 9 and the word numbered 2 at position
  // 10. Record numbers rise with n, so postings merged in the wrong run order show up as a
  // mismatch.
  DecodedRun run;
  for (const std::string& key : {std::string("every"), Numbered("w", n % 7)}) {
    DecodedEntry entry;
    entry.key = key;
    entry.postings = {{n + 1, key == "every" ? n : n + 1}};
    // The byte length in the header has to come from the same mode that WriteRun is given, or it
    // would not match the encoded postings.
    entry.header = {1, static_cast<uint32_t>(EncodePostings(entry.postings, WORD_MODE).size()),
                    1};
    run.push_back(entry);
  }
  if (run[1].key < run[0].key) std::swap(run[0], run[1]);
  return run;
}

std::vector<std::string> FileNames(MFileT& store) {
  return {store.DataFile()->Name(), store.DirectoryFile()->Name()};
}

TEST(RunStore, SplitOffHandsTheRunsOverAndGoesOnInNewFiles) {
  MFileT store;
  ASSERT_TRUE(store.OpenForWriting(64));
  for (uint32_t n = 0; n < 3; ++n) WriteRun(&store, NumberedRun(n), WORD_MODE, kTags);
  std::unique_ptr<MFileT> first = store.SplitOff();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->RunCount(), 3u);
  EXPECT_EQ(store.RunCount(), 0u);
  for (uint32_t n = 3; n < 5; ++n) WriteRun(&store, NumberedRun(n), WORD_MODE, kTags);
  ASSERT_TRUE(store.Close());

  const std::vector<DecodedRun> before = DecodeStore(*first, WORD_MODE);
  const std::vector<DecodedRun> after = DecodeStore(store, WORD_MODE);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(before[2][0].postings, NumberedRun(2)[0].postings);
  EXPECT_EQ(after[0][0].postings, NumberedRun(3)[0].postings);
  // The last run ends exactly at the end of the data file, so run offsets count from the start of
  // the new file and not from the one given away.
  EXPECT_EQ(store.LastRun().start + store.LastRun().length, store.DataFile()->FileSize());

  const std::vector<std::string> names = FileNames(*first);
  EXPECT_NE(names, FileNames(store));
  // The names are copied before the reset because destroying the store deletes its two files.
  first.reset();
  for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// Groups of 32 groups make a run of level 2: once the worker has merged them, the groups and
// level 1's store are gone, and the final merge of what is left gives the runs' postings in
// their order.
TEST(BackgroundMerge, MergedGroupsAreDeletedAndTheRunsKeepTheirOrder) {
  // With a fan-in of 32 this is 1029 runs: 32 full groups for the worker, and 5 runs that never
  // fill a group and stay in the session's store.
  constexpr uint32_t kRuns = BackgroundMergeT::kFanIn * BackgroundMergeT::kFanIn + 5;
  const size_t filesBefore = TemporaryFileCount();
  std::vector<DecodedRun> runs;
  std::vector<std::string> groupFiles;
  auto store = std::make_unique<MFileT>();
  ASSERT_TRUE(store->OpenForWriting(4096));
  BackgroundMergeT background;
  ASSERT_TRUE(background.Start());
  for (uint32_t n = 0; n < kRuns; ++n) {
    runs.push_back(NumberedRun(n));
    WriteRun(store.get(), runs.back(), WORD_MODE, kTags);
    if (store->RunCount() < BackgroundMergeT::kFanIn) continue;
    std::unique_ptr<MFileT> group = store->SplitOff();
    ASSERT_NE(group, nullptr);
    for (const std::string& name : FileNames(*group)) groupFiles.push_back(name);
    ASSERT_EQ(background.TakeGroup(std::move(group)), IX_OK);
  }
  ASSERT_TRUE(store->Close());
  ASSERT_EQ(background.Finish(), IX_OK);
  for (const std::string& name : groupFiles) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  // The session's store and level 2's.
  EXPECT_EQ(TemporaryFileCount(), filesBefore + 4);

  MergeT merge(nullptr, 0, nullptr, 0, nullptr, 0);
  // The worker's runs hold records 1 to 1024 and the session's store 1025 to 1029, so the older
  // ones are handed over before Merge does its work.
  background.HandOver(&merge);
  ASSERT_EQ(merge.Merge(std::move(store)), 1);
  std::unique_ptr<MFileT> merged = merge.TakeMergedStore();
  ASSERT_NE(merged, nullptr);
  const std::vector<DecodedRun> result = DecodeStore(*merged, WORD_MODE);
  ASSERT_EQ(result.size(), 1u);
  const DecodedRun expected = ExpectedMerge(runs);
  ASSERT_EQ(result[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(result[0][i].key, expected[i].key);
    EXPECT_EQ(result[0][i].header.postings, expected[i].header.postings);
    EXPECT_EQ(result[0][i].postings, expected[i].postings);
  }
}

}  // namespace
}  // namespace tessel_test
