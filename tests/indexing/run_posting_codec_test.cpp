#include "indexing/run_posting_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tessel32.h"

namespace tessel_test {
namespace {

using tessel::RunPostingCodecT;

struct Posting {
  uint32_t record;
  uint32_t value;
};

// Every posting of an entry written by one codec is read back by another in every mode,
// across the byte lengths of both fields, and the reader takes exactly what was written.
TEST(RunPostingCodec, PostingsComeBackInEveryMode) {
  const std::vector<Posting> entry = {{0, 0},          {0, 127},         {63, 128},
                                      {64, 16383},     {64, 16384},      {200000, 1},
                                      {200001, 49152}, {0x7FFFFFFF, 2},  {UINT32_MAX, UINT32_MAX}};
  for (int mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    RunPostingCodecT writer(mode);
    std::vector<uint8_t> bytes(entry.size() * RunPostingCodecT::kLongestPosting);
    uint32_t length = 0;
    for (const Posting& p : entry) {
      const uint32_t n = writer.Put(bytes.data() + length, p.record, p.value);
      EXPECT_GE(n, 1u);
      EXPECT_LE(n, RunPostingCodecT::kLongestPosting);
      length += n;
    }
    RunPostingCodecT reader(mode);
    uint32_t at = 0;
    for (const Posting& p : entry) {
      uint32_t record = 1;
      uint32_t value = 1;
      const uint32_t n = reader.Take(bytes.data() + at, length - at, &record, &value);
      ASSERT_NE(n, 0u) << "posting of record " << p.record;
      EXPECT_EQ(record, p.record);
      EXPECT_EQ(value, mode == RECORD_MODE ? 0 : p.value);
      at += n;
    }
    EXPECT_EQ(at, length);
  }
}

// The first posting holds its absolute record in one byte up to record 63; one that follows
// in the same record takes one byte for the record and, in WORD_MODE, one for a short
// position.
TEST(RunPostingCodec, NearPostingsTakeOneByteAField) {
  RunPostingCodecT writer(WORD_MODE);
  uint8_t out[RunPostingCodecT::kLongestPosting];
  EXPECT_EQ(writer.Put(out, 63, 5), 2u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(writer.Put(out, 63, 6), 2u);
  EXPECT_EQ(out[0], 0);
  // (127 - 63) << 1 = 128 needs a second byte.
  EXPECT_EQ(writer.Put(out, 127, 7), 3u);
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 1);
}

// A merge appends the stretch of a later run after the postings of an earlier one: its first
// record comes absolute in the middle of the entry and carries on from there.
TEST(RunPostingCodec, AnAbsoluteRecordInsideAnEntryStartsAStretch) {
  const uint8_t bytes[] = {7 << 1 | 1, 2 << 1, 20 << 1 | 1, 1 << 1};
  RunPostingCodecT reader(RECORD_MODE);
  std::vector<uint32_t> records;
  uint32_t record = 0;
  uint32_t value = 0;
  for (uint32_t at = 0; at < sizeof bytes; ++at) {
    ASSERT_EQ(reader.Take(bytes + at, sizeof bytes - at, &record, &value), 1u);
    records.push_back(record);
  }
  EXPECT_EQ(records, (std::vector<uint32_t>{7, 9, 20, 21}));
}

// What the reader refuses: each case's bytes, after the postings given first.
TEST(RunPostingCodec, MalformedPostingsAreRefused) {
  struct Case {
    const char* name;
    int mode;
    std::vector<uint8_t> before;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"an entry that starts with a difference", RECORD_MODE, {}, {2 << 1}},
      {"a record field cut short", RECORD_MODE, {}, {0x81}},
      {"a position cut short", WORD_MODE, {}, {3, 0x80}},
      {"a word posting without its position", WORD_MODE, {}, {3}},
      {"a field longer than five bytes", RECORD_MODE, {}, {0x81, 0x80, 0x80, 0x80, 0x80, 0}},
      {"a record beyond 32 bits", RECORD_MODE, {}, {0xFF, 0xFF, 0xFF, 0xFF, 0x3F}},
      {"a position beyond 32 bits", WORD_MODE, {}, {3, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
      {"a difference that passes record 2^32 - 1",
       RECORD_MODE, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, {2 << 1}},
      {"a stretch that starts before the record before", RECORD_MODE, {9 << 1 | 1}, {8 << 1 | 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPostingCodecT reader(c.mode);
    uint32_t record = 0;
    uint32_t value = 0;
    if (!c.before.empty()) {
      ASSERT_EQ(reader.Take(c.before.data(), static_cast<uint32_t>(c.before.size()), &record,
                            &value),
                c.before.size());
    }
    EXPECT_EQ(reader.Take(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &record,
                          &value),
              0u);
  }
}

}  // namespace
}  // namespace tessel_test
