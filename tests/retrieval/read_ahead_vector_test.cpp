#include "retrieval/read_ahead_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "list_support.h"
#include "retrieval/compressed_query_vector.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::EncodedLists;
using tessel_test::ExpectSameHit;
using tessel_test::List;
using tessel_test::RandomList;
using tessel_test::ScratchDir;

std::unique_ptr<CompressedQueryVectorT> TermVector(FileClassT* file, const TermInfoT& info) {
  int32_t status = -99;
  std::unique_ptr<CompressedQueryVectorT> vector = CompressedQueryVectorT::Create(file, info,
                                                                                  &status);
  EXPECT_EQ(status, IX_OK);
  return vector;
}

// Lists that end on either side of the first two blocks' ends (the first block starts after the
// first hit and holds 1024, the next 2048) and a long one that goes round the ring, walked by Next
// alone, then by Next, runs and skips mixed at random: every answer and every hit is the cursor
// model's.
TEST(ReadAheadVectors, WalkAsTheCursorModel) {
  std::mt19937 rng(20270103);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  std::vector<tessel_test::EncodedList> items;
  for (uint32_t length : {1u, 2u, 1025u, 1026u, 3073u, 3074u, 70000u}) {
    const List list = RandomList(rng, WORD_MODE, length);
    items.push_back({list, lists.Add(WORD_MODE, list, true)});
  }
  FileClassT* file = lists.File();
  for (const tessel_test::EncodedList& item : items) {
    for (int walk = 0; walk < 3; ++walk) {
      SCOPED_TRACE(testing::Message() << item.list.size() << " hits, walk " << walk);
      std::unique_ptr<CompressedQueryVectorT> source = TermVector(file, item.info);
      ASSERT_NE(source, nullptr);
      std::unique_ptr<ReadAheadVectorT> vector = ReadAheadVectorT::Start(source.get());
      ASSERT_NE(vector, nullptr);
      EXPECT_EQ(vector->Entries(), source->Entries());
      EXPECT_EQ(vector->Records(), source->Records());
      if (walk > 0) {
        tessel_test::WalkBesideTheModel(vector.get(), item.list, rng, true);
        continue;
      }
      for (size_t n = 0; n < item.list.size(); ++n) {
        ExpectSameHit(vector->Current(), tessel_test::HitOf(WORD_MODE, item.list[n]));
        ASSERT_EQ(vector->Next(), n + 1 < item.list.size() ? IX_OK : IX_END_OF_VECTOR);
      }
      ExpectSameHit(vector->Current(), tessel_test::HitOf(WORD_MODE, item.list.back()));
    }
  }
}

// A list that claims more hits than it holds fails where its data runs out: the read-ahead
// vector gives the hits before that and the failure as the term vector does, step by step, and
// then the failure again.
TEST(ReadAheadVectors, DeliverTheFailureWhereItOccurs) {
  std::mt19937 rng(7);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  const List list = RandomList(rng, WORD_MODE, 5000);
  TermInfoT info = lists.Add(WORD_MODE, list, true);
  info.entries += 5;
  info.hits += 5;
  FileClassT* file = lists.File();
  const auto walk = [&](bool ahead) {
    std::unique_ptr<CompressedQueryVectorT> source = TermVector(file, info);
    std::unique_ptr<ReadAheadVectorT> readAhead;
    QueryVectorBaseT* vector = source.get();
    if (ahead) {
      readAhead = ReadAheadVectorT::Start(source.get());
      vector = readAhead.get();
    }
    std::vector<int64_t> steps;
    int32_t status = IX_OK;
    while (status == IX_OK) {
      status = vector->Next();
      steps.insert(steps.end(), {int64_t{status}, int64_t{vector->Current().record},
                                  int64_t{vector->Current().word}});
    }
    steps.push_back(vector->Next());
    steps.push_back(vector->SkipTo(UINT32_MAX, 0));
    return steps;
  };
  const std::vector<int64_t> expected = walk(false);
  EXPECT_EQ(expected[expected.size() - 5], IX_ERR_COMPRESSION);
  EXPECT_EQ(walk(true), expected);
}

// A vector destroyed while its thread still reads, at once or after a few steps, stops it.
TEST(ReadAheadVectors, StopWhenDestroyedEarly) {
  std::mt19937 rng(9);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  const List list = RandomList(rng, WORD_MODE, 40000);
  const TermInfoT info = lists.Add(WORD_MODE, list, true);
  FileClassT* file = lists.File();
  for (uint32_t steps : {0u, 1u, 3000u}) {
    std::unique_ptr<CompressedQueryVectorT> source = TermVector(file, info);
    std::unique_ptr<ReadAheadVectorT> vector = ReadAheadVectorT::Start(source.get());
    ASSERT_NE(vector, nullptr);
    for (uint32_t n = 0; n < steps; ++n) ASSERT_EQ(vector->Next(), IX_OK);
    ExpectSameHit(vector->Current(), tessel_test::HitOf(WORD_MODE, list[steps]));
  }
}

}  // namespace
}  // namespace tessel
