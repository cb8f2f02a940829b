// RecordWindowSpan: the bookkeeping of the records the contiguous display holds: offsets and
// the text after a record, positions mapped back to records, and a full window dropping the
// record at the far end.
#include "record_window_span.h"

#include <gtest/gtest.h>

namespace {

using tessel::RecordWindowSpan;

// Records 5, 6, 7 of 10, 20 and 30 characters (bytes differ: the texts are UTF-8).
RecordWindowSpan ThreeRecords() {
  RecordWindowSpan span;
  span.Reset(6, {25, 20});
  span.Prepend({12, 10});
  span.Append({30, 30});
  return span;
}

TEST(RecordWindowSpan, OffsetsAndTextAfterCountDisplayCharacters) {
  const RecordWindowSpan span = ThreeRecords();
  EXPECT_EQ(span.First(), 5u);
  EXPECT_EQ(span.Count(), 3u);
  EXPECT_EQ(span.Characters(), 60u);
  struct Case {
    uint32_t record;
    uint64_t offset, after;
    uint32_t characters;
  };
  for (const Case& c : {Case{4, 0, 0, 0}, Case{5, 0, 50, 10}, Case{6, 10, 30, 20},
                        Case{7, 30, 0, 30}, Case{8, 0, 0, 0}}) {
    EXPECT_EQ(span.OffsetOfRecord(c.record), c.offset) << c.record;
    EXPECT_EQ(span.TextAfterRecord(c.record), c.after) << c.record;
    EXPECT_EQ(span.CharactersOf(c.record), c.characters) << c.record;
  }
}

TEST(RecordWindowSpan, PositionsMapToTheRecordsHoldingThem) {
  const RecordWindowSpan span = ThreeRecords();
  struct Case {
    uint64_t position;
    uint32_t record;
  };
  for (const Case& c : {Case{0, 5}, Case{9, 5}, Case{10, 6}, Case{29, 6}, Case{30, 7},
                        Case{59, 7}, Case{60, 7}, Case{1000, 7}}) {
    EXPECT_EQ(span.RecordAtPosition(c.position), c.record) << c.position;
  }
  RecordWindowSpan empty;
  EXPECT_EQ(empty.RecordAtPosition(0), 0u);
  EXPECT_FALSE(empty.Holds(0));
}

TEST(RecordWindowSpan, AFullWindowDropsTheRecordAtTheFarEnd) {
  RecordWindowSpan span;
  span.Reset(1000, {1, 1});
  for (uint32_t i = 1; i < RecordWindowSpan::kCapacity; ++i) {
    EXPECT_EQ(span.Append({i + 1, i + 1}), 0u);
  }
  ASSERT_EQ(span.Count(), RecordWindowSpan::kCapacity);
  EXPECT_EQ(span.Append({7, 7}), 1u);
  EXPECT_EQ(span.First(), 1001u);
  EXPECT_EQ(span.Count(), RecordWindowSpan::kCapacity);
  EXPECT_EQ(span.CharactersOf(1500), 7u);

  EXPECT_EQ(span.Prepend({3, 3}), 7u);
  EXPECT_EQ(span.First(), 1000u);
  EXPECT_EQ(span.CharactersOf(1000), 3u);
  EXPECT_FALSE(span.Holds(1500));
  EXPECT_EQ(span.Count(), RecordWindowSpan::kCapacity);
}

}  // namespace
