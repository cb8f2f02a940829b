#include "retrieval/index_decompressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bit_string.h"
#include "indexing/record_table_encoder.h"
#include "list_support.h"
#include "retrieval/bit_instructions.h"
#include "retrieval/segment_header.h"
#include "retrieval/term_info.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::BitString;
using tessel_test::Decoding;
using tessel_test::DecodingBuild;
using tessel_test::EncodedLists;
using tessel_test::Entry;
using tessel_test::ExpectSameHit;
using tessel_test::HitOf;
using tessel_test::List;
using tessel_test::ListModel;
using tessel_test::RandomList;
using tessel_test::ScratchDir;

constexpr int32_t kDecoded = IndexDecompressorT::kDecoded;
constexpr int32_t kExhausted = IndexDecompressorT::kExhausted;

// Describes a list directly, without a dictionary value. The info only points into bytes, so the
// vector must live until InitFromTerm has copied the data.
TermInfoT InlineInfo(uint32_t mode, const std::vector<uint8_t>& bytes, const List& list) {
  TermInfoT info;
  info.mode = mode;
  info.records = tessel_test::RecordsOf(list);
  info.hits = static_cast<uint32_t>(list.size());
  // A word list has one entry for each hit, the other two modes one for each record. The decoder
  // stops by this count, not by a mark in the data.
  info.entries = mode == WORD_MODE ? info.hits : info.records;
  info.inlineData = bytes.data();
  info.inlineLength = static_cast<uint32_t>(bytes.size());
  return info;
}

// Every entry through NextEntry, then the status that ended the list. More calls than the list
// has entries would mean the decoder does not stop.
struct Walk {
  std::vector<HitT> hits;
  int32_t end = 0;
};

Walk WalkList(IndexDecompressorT& decoder, uint32_t entries) {
  Walk walk;
  HitT hit;
  // Allows one call more than there are entries, for the call that reports the end: 15 entries
  // need 16 calls. If that call still decodes, end stays kDecoded and the caller's check fails.
  for (uint32_t i = 0; i <= entries; ++i) {
    walk.end = decoder.NextEntry(&hit);
    if (walk.end != kDecoded) return walk;
    walk.hits.push_back(hit);
  }
  return walk;
}

// Blocks of entries through NextEntries, capacity at a time, then the status that ended the
// list.
Walk WalkInBlocks(IndexDecompressorT& decoder, uint32_t entries, uint32_t capacity) {
  Walk walk;
  std::vector<HitT> block(capacity);
  for (uint32_t i = 0; i <= entries; ++i) {
    uint32_t count = 0;
    walk.end = decoder.NextEntries(block.data(), capacity, &count);
    walk.hits.insert(walk.hits.end(), block.begin(), block.begin() + count);
    if (walk.end != kDecoded) return walk;
  }
  return walk;
}

// A walk of a list by skips, as a term vector makes them: in word lists SkipToWordGroup to
// targets a little or far ahead of the last hit, SkipTo where it decodes no group, in record
// lists SkipTo; and a block of entries now and then. Every hit it stands on or decodes, in
// order, then the status that ended the walk.
Walk SkipThroughList(IndexDecompressorT& decoder, uint32_t mode, uint32_t entries,
                     uint32_t seed) {
  std::mt19937 rng(seed);
  Walk walk;
  std::vector<HitT> block(8);
  HitT hit;
  for (uint32_t i = 0; i <= entries; ++i) {
    uint32_t count = 0;
    if (rng() % 4 == 0) {
      walk.end = decoder.NextEntries(block.data(), static_cast<uint32_t>(block.size()), &count);
    } else {
      const uint32_t kind = rng() % 4;
      const uint32_t record = hit.record + (kind == 0 ? 0 : kind == 3 ? rng() % 4096 : kind);
      const uint32_t word = (kind == 0 ? hit.word + 1 : 0) + rng() % 8;
      if (mode == WORD_MODE) {
        walk.end = decoder.SkipToWordGroup(&hit, record, word, block.data(), &count);
      }
      if (count == 0 && walk.end == kDecoded) walk.end = decoder.SkipTo(&hit, record, word);
      walk.hits.push_back(hit);
    }
    walk.hits.insert(walk.hits.end(), block.begin(), block.begin() + count);
    if (count > 0) hit = block[count - 1];
    if (walk.end != kDecoded) return walk;
  }
  return walk;
}

void ExpectSameWalk(const Walk& walk, const Walk& expected) {
  ASSERT_EQ(walk.end, expected.end);
  ASSERT_EQ(walk.hits.size(), expected.hits.size());
  for (size_t i = 0; i < walk.hits.size(); ++i) ExpectSameHit(walk.hits[i], expected.hits[i]);
}

void ExpectWalkGives(const Walk& walk, uint32_t mode, const List& list) {
  EXPECT_EQ(walk.end, kExhausted);
  ASSERT_EQ(walk.hits.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameHit(walk.hits[i], HitOf(mode, list[i]));
  }
}

// Compares a complete walk with the list, then checks that the end is lasting: neither NextEntry
// nor a SkipTo to an early target may restart an exhausted decoder.
void ExpectWalkGives(IndexDecompressorT& decoder, uint32_t mode, const List& list) {
  const Walk walk = WalkList(decoder, static_cast<uint32_t>(list.size()));
  EXPECT_EQ(walk.end, kExhausted);
  ASSERT_EQ(walk.hits.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameHit(walk.hits[i], HitOf(mode, list[i]));
  }
  HitT hit;
  EXPECT_EQ(decoder.NextEntry(&hit), kExhausted);
  EXPECT_EQ(decoder.SkipTo(&hit, 1, 1), kExhausted);
}

List Records(std::initializer_list<uint32_t> records) {
  List list;
  for (uint32_t r : records) list.push_back({r, 1});
  return list;
}

// Records 10, 20, ..., 10 * count.
List TensList(uint32_t count) {
  List list;
  for (uint32_t i = 1; i <= count; ++i) list.push_back({10 * i, 1});
  return list;
}

// The record list 10, 20, ..., as the format spells it: one full group whose 14 entries are
// DELTA(10) each (8 bits), then for 16 records a final group of one entry.
BitString TensBits(uint32_t count) {
  BitString entries;
  // 10 is 1010 in binary, four digits: GAMMA(4) takes 5 bits and the remaining digits 3, so the 14
  // entries take 112 bits.
  for (int i = 0; i < 14; ++i) entries.Delta(10);
  BitString bits;
  // The header is the flag 1 for a full group, the length of the entries in bits, 112, and the
  // 15th record, 150, counted from 0. With the length a reader can jump over the entries, and with
  // the record it knows where it lands.
  bits.Bits("1").Delta(entries.size()).Delta(150).Append(entries);
  // The flag 0 opens the final group. Its step counts on from the 15th record: 160 - 150 = 10.
  if (count == 16) bits.Bits("0").Delta(10);
  return bits;
}

TEST(TermEntry, WordOnceInRecordFive) {
  // 0xF0 is 1111 0000: first value 1, one record, hits - records + 1 = 1, mode 1, then 0 for an
  // inline list and three padding bits. The list starts at the next byte. 0x34 is 0, 01101, 00: a
  // final group, DELTA(5) and padding.
  const uint8_t value[] = {0xF0, 0x34};
  TermInfoT info;
  ASSERT_EQ(DecodeTermEntry(value, sizeof value, 1000, 0, &info), 1);
  EXPECT_EQ(info.firstValue, 1u);
  EXPECT_EQ(info.records, 1u);
  EXPECT_EQ(info.hits, 1u);
  EXPECT_EQ(info.entries, 1u);
  EXPECT_EQ(info.mode, static_cast<uint32_t>(RECORD_MODE));
  EXPECT_EQ(info.inFile, 0u);
  EXPECT_EQ(info.inlineData, value + 1);
  EXPECT_EQ(info.inlineLength, 1u);

  IndexDecompressorT decoder;
  // An inline list is attached without a file.
  ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
  ExpectWalkGives(decoder, RECORD_MODE, Records({5}));
}

TEST(TermEntry, ListInThePostingArea) {
  struct Case {
    uint32_t offset;
    int decoded;
  };
  // The area starts at 1000 and is 5000 bytes long, so 4999 is the last offset accepted. Added to
  // the start in 32 bits, 0xFFFFFFFE would wrap to 998, so it has to be refused by its size.
  const Case cases[] = {{0, 1}, {1234, 1}, {4999, 1}, {5000, 0}, {0xFFFFFFFEu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The codes can't express 0, so values that may be 0 are stored plus one: the hits beyond one
    // per record as 61 - 40 + 1 = 22, and the offset as offset + 1. The flag 1 after the mode
    // marks a list in the posting area.
    const std::vector<uint8_t> value = BitString()
                                           .Gamma(1)
                                           .Delta(40)
                                           .Delta(61 - 40 + 1)
                                           .Gamma(WORD_MODE)
                                           .Bits("1")
                                           .Delta(1)
                                           .Delta(c.offset + 1)
                                           .Bytes();
    TermInfoT info;
    ASSERT_EQ(DecodeTermEntry(value.data(), value.size(), 1000, 5000, &info), c.decoded);
    if (!c.decoded) continue;
    EXPECT_EQ(info.records, 40u);
    EXPECT_EQ(info.hits, 61u);
    EXPECT_EQ(info.entries, 61u);
    EXPECT_EQ(info.mode, static_cast<uint32_t>(WORD_MODE));
    EXPECT_EQ(info.inFile, 1u);
    EXPECT_EQ(info.inlineData, nullptr);
    EXPECT_EQ(info.fileOffset, 1000 + c.offset);
    // This is the end of the whole area, 1000 + 5000, whatever the offset is.
    EXPECT_EQ(info.fileEnd, 6000u);
  }
}

TEST(TermEntry, UndecodableValuesAreRefused) {
  struct Case {
    const char* name;
    BitString bits;
    uint32_t cut;  // bytes dropped from the end
  };
  // The cut value has 45 bits and keeps 32, so it breaks off inside the offset, which starts at
  // bit 20. In the overflow case the hits would be 0xFFFFFFFF + 2 - 1, one more than 32 bits hold.
  const Case cases[] = {
      {"empty", BitString(), 0},
      {"mode 4", BitString().Gamma(1).Delta(1).Delta(1).Gamma(4).Bits("0"), 0},
      {"codes cut",
       BitString().Gamma(1).Delta(300).Delta(1).Gamma(1).Bits("1").Delta(1).Delta(70000), 2},
      {"hits overflow", BitString().Gamma(1).Delta(0xFFFFFFFFu).Delta(2).Gamma(1).Bits("0"), 0},
      {"code of 33 digits", BitString().Gamma(1).Bits(std::string(32, '0') + "1"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> value = c.bits.Bytes();
    TermInfoT info;
    // An area of 1 << 20 bytes has room for the offset 69999 of the cut case, so only the missing
    // bits can be the cause of the refusal.
    EXPECT_EQ(DecodeTermEntry(value.data(), value.size() - c.cut, 0, 1 << 20, &info), 0);
  }
}

TEST(RecordLists, FifteenAndSixteenRecordsAsSpelled) {
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t count : {15u, 16u}) {
    SCOPED_TRACE(count);
    const List list = TensList(count);
    const std::vector<uint8_t> spelled = TensBits(count).Bytes();
    // Encoder and decoder are each checked against the spelled bytes. A mistake made alike in both
    // would go unnoticed if the decoder only read what the encoder wrote.
    EXPECT_EQ(lists.Bytes(lists.Add(RECORD_MODE, list)), spelled);
    IndexDecompressorT decoder;
    ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(RECORD_MODE, spelled, list)), 1);
    ExpectWalkGives(decoder, RECORD_MODE, list);
  }
}

// In a record list, SkipTo consumes at least one entry and goes on to the first record at or after
// the target. If there is none, it delivers the last entry with kDecoded, so a caller must compare
// the record with its target. An exhausted call leaves the hit as it was.
TEST(RecordLists, SkipToOverFifteenAndSixteenRecords) {
  struct Step {
    uint32_t target;
    int32_t result;
    uint32_t record;
  };
  struct Case {
    const char* name;
    uint32_t count;
    std::vector<Step> steps;
  };
  // In the second case 55 gives 60; asking for 60 then gives 70, because 60 is already consumed.
  // In the fourth, 151 is beyond the list: the result is 150 with kDecoded, and only the next call
  // reports the end.
  const Case cases[] = {
      {"first entry always consumed", 15, {{1, kDecoded, 10}, {1, kDecoded, 20}}},
      {"into the group", 15, {{55, kDecoded, 60}, {60, kDecoded, 70}, {140, kDecoded, 140}}},
      {"the 15th from the header", 15, {{150, kDecoded, 150}, {150, kExhausted, 150}}},
      {"past the last", 15, {{151, kDecoded, 150}, {1, kExhausted, 150}}},
      {"after the pending entry", 15, {{140, kDecoded, 140}, {141, kDecoded, 150}}},
      {"over the group to the last", 16, {{151, kDecoded, 160}, {1, kExhausted, 160}}},
      {"past the last of 16", 16, {{1000, kDecoded, 160}, {1000, kExhausted, 160}}},
      {"one by one",
       16,
       {{20, kDecoded, 20}, {21, kDecoded, 30}, {150, kDecoded, 150}, {150, kDecoded, 160}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const List list = TensList(c.count);
    const std::vector<uint8_t> bytes = TensBits(c.count).Bytes();
    IndexDecompressorT decoder;
    ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(RECORD_MODE, bytes, list)), 1);
    HitT hit;
    hit.word = 77;  // record-list skips leave the word alone
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.target);
      EXPECT_EQ(decoder.SkipTo(&hit, step.target, 0), step.result);
      EXPECT_EQ(hit.record, step.record);
      EXPECT_EQ(hit.word, 77u);
    }
  }
}

TEST(RecordLists, WeightsInIdfMode) {
  // Two entries as spelled: (5, 3) and (9, 1).
  const List pair = {{5, 3}, {9, 1}};
  // Each entry is a record step and then its weight: 5 with weight 3, then 9 - 5 = 4 with weight
  // 1. The leading 0 marks a final group.
  const std::vector<uint8_t> spelled =
      BitString().Bits("0").Delta(5).Gamma(3).Delta(4).Gamma(1).Bytes();
  IndexDecompressorT decoder;
  ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(IDF_MODE, spelled, pair)), 1);
  ExpectWalkGives(decoder, IDF_MODE, pair);

  // A full group carries the 15th weight in its header; skipping reports it.
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  List weighted;
  // 31 entries make two full groups and a final group of one. The squares are all different, so a
  // weight shows which entry it came from.
  for (uint32_t i = 1; i <= 31; ++i) weighted.push_back({i * 7, i * i});
  const TermInfoT info = lists.Add(IDF_MODE, weighted);
  ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
  ExpectWalkGives(decoder, IDF_MODE, weighted);
  // Attaching again is how a decoder goes back to the start of a list.
  ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
  HitT hit;
  EXPECT_EQ(decoder.SkipTo(&hit, 15 * 7, 0), kDecoded);
  EXPECT_EQ(hit.record, 15u * 7);
  EXPECT_EQ(hit.weight, 225u);
  // The target 211 is just above 210, the last record of the second group, so the skip must pass
  // that whole group and take 217 from the final one.
  EXPECT_EQ(decoder.SkipTo(&hit, 30 * 7 + 1, 0), kDecoded);
  EXPECT_EQ(hit.record, 31u * 7);
  EXPECT_EQ(hit.weight, 961u);

  // The same list read as a record list has weight 1 throughout.
  const TermInfoT plain = lists.Add(RECORD_MODE, weighted);
  ASSERT_EQ(decoder.InitFromTerm(nullptr, plain), 1);
  for (HitT h; decoder.NextEntry(&h) == kDecoded;) EXPECT_EQ(h.weight, 1u);
}

// The hits (1, 1), (2, 4), (3, 1), (3, 2), then (3, 5), (3, 7), (3, 9), (3, 12): the second
// group stays in record 3 (S = 1, 4th hit DELTA(10); R = 0, DELTA(3), DELTA(2), DELTA(2)).
TEST(WordLists, GroupsAsSpelled) {
  const List list = {{1, 1}, {2, 4}, {3, 1}, {3, 2}, {3, 5}, {3, 7}, {3, 9}, {3, 12}};
  // First group: the 4th hit opens record 3 (S = 0); every written hit opens a record, the
  // first with R = 1 and its record coded plus one.
  BitString first;
  // R = 1, record 1 coded as 2, one hit in this record, word 1. The next two lines have no flag: a
  // record step of 1, the count and the word.
  first.Bits("1").Delta(2).Gamma(1).Delta(1);
  first.Delta(1).Gamma(1).Delta(4);
  // The count is 1 although record 3 has two hits in this group: the 4th hit is in the header and
  // is not counted here.
  first.Delta(1).Gamma(1).Delta(1);
  BitString second;
  second.Bits("0").Delta(3).Delta(2).Delta(2);
  EXPECT_EQ(second.size(), 13u);
  BitString bits;
  // A full group of a word list has four hits, the 4th in the header. S = 0 is followed by its
  // record step, 3 from 0, and its word, 2.
  bits.Bits("1").Delta(first.size()).Bits("0").Delta(3).Delta(2).Append(first);
  // S = 1 means that the 4th hit is still in the record of the previous header, so only the word
  // step follows: 12 - 2 = 10. The 13 bits of entries hold 5 - 2, 7 - 5 and 9 - 7.
  bits.Bits("1").Delta(second.size()).Bits("1").Delta(10).Append(second);
  const std::vector<uint8_t> spelled = bits.Bytes();

  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  EXPECT_EQ(lists.Bytes(lists.Add(WORD_MODE, list)), spelled);
  IndexDecompressorT decoder;
  ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(WORD_MODE, spelled, list)), 1);
  ExpectWalkGives(decoder, WORD_MODE, list);
}

// (1, 1), (1, 3), (2, 2), (2, 5): the first hit counts 2 hits in record 1, the third opens
// record 2 inside the group; then a final group (2, 7), (4, 1) that leaves record 2.
TEST(WordLists, RecordChangeInsideAGroup) {
  const List list = {{1, 1}, {1, 3}, {2, 2}, {2, 5}, {2, 7}, {4, 1}};
  BitString first;
  // R = 1, record 1 coded as 2, two hits in it, word 1. The second hit needs only its word step on
  // the next line, 3 - 1 = 2.
  first.Bits("1").Delta(2).Gamma(2).Delta(1);
  first.Delta(2);
  first.Delta(1).Gamma(1).Delta(2);
  BitString bits;
  bits.Bits("1").Delta(first.size()).Bits("0").Delta(2).Delta(5).Append(first);
  // The first record step of a group is coded plus one so that it can be 0: DELTA(1) keeps (2, 7)
  // in record 2, and its word is the step 7 - 5 = 2. The step to record 4 is not the first, so it
  // is coded as it is, 2.
  bits.Bits("0").Bits("1").Delta(1).Gamma(1).Delta(2).Delta(2).Gamma(1).Delta(1);
  const std::vector<uint8_t> spelled = bits.Bytes();

  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  EXPECT_EQ(lists.Bytes(lists.Add(WORD_MODE, list)), spelled);
  IndexDecompressorT decoder;
  ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(WORD_MODE, spelled, list)), 1);
  ExpectWalkGives(decoder, WORD_MODE, list);
}

// Unlike in a record list, SkipTo here stays where it is when the current hit is already at or
// after the target, so repeating a call changes nothing. All steps share one decoder, so each row
// depends on the rows before it.
TEST(WordLists, SkipToStaysOnAHitAtOrAfterTheTarget) {
  const List list = {{1, 1}, {2, 4}, {3, 1}, {3, 2}, {3, 5}, {3, 7}, {3, 9}, {3, 12}, {5, 1}};
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  const TermInfoT info = lists.Add(WORD_MODE, list);
  struct Step {
    uint32_t record;
    uint32_t word;
    int32_t result;
    uint32_t hitRecord;
    uint32_t hitWord;
  };
  const std::vector<Step> steps = {
      {0, 0, kDecoded, 0, 0},    // the hit before the first is already past (0, 0)
      {1, 1, kDecoded, 1, 1},    // the first hit
      {1, 1, kDecoded, 1, 1},    // at the target: stays
      {2, 5, kDecoded, 3, 1},    // the next hit after (2, 4)
      {3, 10, kDecoded, 3, 12},  // across a group
      {3, 3, kDecoded, 3, 12},   // below the current hit: stays
      {4, 1, kDecoded, 5, 1},    // the last hit
      {9, 9, kExhausted, 5, 1},
  };
  IndexDecompressorT decoder;
  ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
  HitT hit;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.record << "," << s.word);
    EXPECT_EQ(decoder.SkipTo(&hit, s.record, s.word), s.result);
    EXPECT_EQ(hit.record, s.hitRecord);
    EXPECT_EQ(hit.word, s.hitWord);
  }
}

TEST(InlineLists, AreCopiedAtAttach) {
  std::mt19937 rng(7);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  const List list = RandomList(rng, RECORD_MODE, 150);
  std::vector<uint8_t> bytes = lists.Bytes(lists.Add(RECORD_MODE, list, true));
  // The zeros after the list must not be taken for entries, which holds because the decoder stops
  // at the entry count. The encoded list has to be shorter than 255 bytes, or this would cut it.
  bytes.resize(255, 0);  // the longest list an entry value can hold
  const TermInfoT info = InlineInfo(RECORD_MODE, bytes, list);
  IndexDecompressorT decoder;
  ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
  std::fill(bytes.begin(), bytes.end(), 0xFF);  // the dictionary's buffer moves on
  ExpectWalkGives(decoder, RECORD_MODE, list);
}

// Lists in the posting area are read through a 4096-byte buffer: a list whose first byte is
// the last byte of a buffer fill, a list read after a list far away, the same decoder
// re-attached from list to list.
TEST(FileLists, ReattachedFromListToList) {
  std::mt19937 rng(11);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  struct Item {
    uint32_t mode;
    List list;
    TermInfoT info;
  };
  std::vector<Item> items;
  auto add = [&](uint32_t mode, List list) {
    // The list has to be encoded before the next line moves it away.
    const TermInfoT info = lists.Add(mode, list, true);
    items.push_back({mode, std::move(list), info});
  };
  add(RECORD_MODE, RandomList(rng, RECORD_MODE, 300));
  // Puts the next list at offset 4095, as checked below. The first list has to end before that.
  lists.PadTo(4095);
  add(WORD_MODE, RandomList(rng, WORD_MODE, 3000));
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t mode = 1 + i % 3;
    add(mode, RandomList(rng, mode, 1 + rng() % 700));
  }
  ASSERT_EQ(items[1].info.fileOffset, 4095u);
  FileClassT* file = lists.File();

  IndexDecompressorT decoder;
  EXPECT_FALSE(decoder.IsAttached());
  // Reattaching works only after an InitFromTerm, which is what supplies the file.
  EXPECT_EQ(decoder.ReinitFromTerm(items[0].info), 0);
  ASSERT_EQ(decoder.InitFromTerm(file, items[0].info), 1);
  EXPECT_TRUE(decoder.IsAttached());
  ExpectWalkGives(decoder, items[0].mode, items[0].list);
  // Jumps from the second list to the last, back to the first and then among the early ones, so
  // data left in the buffer from one list would be wrong for the next.
  for (size_t i : {size_t{1}, items.size() - 1, size_t{0}, size_t{5}, size_t{4}}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(decoder.ReinitFromTerm(items[i].info), 1);
    ExpectWalkGives(decoder, items[i].mode, items[i].list);
  }
  // The same lists through new decoders: if only the loop above fails, the cause is state kept
  // between lists.
  for (const Item& item : items) {
    IndexDecompressorT fresh;
    ASSERT_EQ(fresh.InitFromTerm(file, item.info), 1);
    ExpectWalkGives(fresh, item.mode, item.list);
  }
}

// Random lists in every mode against the model, through NextEntry and SkipTo in random order
// with targets behind, at and ahead of the cursor and past the end.
TEST(RoundTrip, RandomListsAndRandomSkips) {
  std::mt19937 rng(20240601);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  struct Item {
    uint32_t mode;
    List list;
    TermInfoT info;
  };
  std::vector<Item> items;
  const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 14, 15, 16, 29, 30, 31, 45, 46, 100, 999, 5000};
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (uint32_t length : lengths) {
      for (int copy = 0; copy < 3; ++copy) {
        List list = RandomList(rng, mode, length);
        items.push_back({mode, list, lists.Add(mode, list)});
      }
    }
  }
  // Longest codes: record steps and weights near 2^32.
  List wide;
  for (uint32_t i = 1; i <= 15; ++i) wide.push_back({i * (1u << 28) - 1, 0xFFFFFFFFu - i});
  wide.push_back({0xFFFFFFFFu, 0xFFFFFFFFu});
  items.push_back({IDF_MODE, wide, lists.Add(IDF_MODE, wide)});
  List wideWords;
  for (uint32_t i = 1; i <= 9; ++i) wideWords.push_back({i * (1u << 28), 0xFFFFFFFFu - 9 + i});
  items.push_back({WORD_MODE, wideWords, lists.Add(WORD_MODE, wideWords)});
  FileClassT* file = lists.File();

  for (const Item& item : items) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << item.mode << ", " << item.list.size() << " entries");
    IndexDecompressorT decoder;
    ASSERT_EQ(decoder.InitFromTerm(file, item.info), 1);
    ExpectWalkGives(decoder, item.mode, item.list);
    for (Decoding decoding : tessel_test::kGroupBuilds) {
      SCOPED_TRACE(decoding == Decoding::kBaseline ? "baseline build" : "bit instruction build");
      DecodingBuild build(decoding);
      ASSERT_EQ(decoder.InitFromTerm(file, item.info), 1);
      ExpectWalkGives(WalkInBlocks(decoder, item.info.entries, 60), item.mode, item.list);
    }

    for (int round = 0; round < 4; ++round) {
      ASSERT_EQ(decoder.InitFromTerm(file, item.info), 1);
      ListModel model(item.mode, item.list);
      HitT hit, expected;
      const uint32_t last = item.list.back().record;
      for (size_t step = 0; step < 2 * item.list.size() + 2; ++step) {
        int32_t got, want;
        if (rng() % 3 == 0) {
          got = decoder.NextEntry(&hit);
          want = model.Next(&expected);
        } else {
          // Targets near the cursor mostly, sometimes far ahead or past the end.
          const uint32_t kind = rng() % 10;
          uint32_t record = hit.record + rng() % 4;
          if (kind == 0) record = hit.record > 2 ? hit.record - 2 : 0;
          if (kind == 1) record = hit.record + rng() % (1u << 16);
          if (kind == 2) record = last + (last < 0xFFFFFFFFu ? 1 : 0);
          const uint32_t word = rng() % 20;
          got = decoder.SkipTo(&hit, record, word);
          want = model.SkipTo(&expected, record, word);
        }
        ASSERT_EQ(got, want) << "step " << step;
        ExpectSameHit(hit, expected);
        if (got == kExhausted) break;
      }
    }
  }
}

// Corrupt lists: every single-bit flip and every cut of a few lists. The decoder must stop
// with 5 or -35 within the entry count, never deliver a hit out of order, and repeat its
// failure; a list cut short must fail.
void ExpectSaneOrFailed(IndexDecompressorT& decoder, uint32_t mode, uint32_t entries,
                        bool useSkips) {
  std::vector<HitT> hits;
  HitT hit;
  int32_t status = kDecoded;
  uint32_t calls = 0;
  while (status == kDecoded) {
    // A list of 4 entries may take 5 calls, the last one for the end. Without this bound, a
    // decoder that keeps delivering hits would hang the test.
    ASSERT_LE(calls++, entries) << "the decoder does not stop";
    // With useSkips, the odd calls skip and the even ones step. The target is three records ahead
    // because a word-list skip to the current hit would stay there and deliver it twice.
    status = useSkips && calls % 2 ? decoder.SkipTo(&hit, hit.record + 3, hit.word + 1)
                                   : decoder.NextEntry(&hit);
    if (status == kDecoded) hits.push_back(hit);
  }
  ASSERT_TRUE(status == kExhausted || status == IX_ERR_COMPRESSION) << status;
  for (size_t i = 0; i < hits.size(); ++i) {
    ASSERT_GE(hits[i].record, 1u);
    ASSERT_GE(hits[i].weight, 1u);
    if (mode == WORD_MODE) {
      ASSERT_GE(hits[i].word, 1u);
    }
    if (i == 0) continue;
    // Strictly ascending: a repeated record fails in the record modes, and in word mode a repeated
    // record needs a greater word.
    const bool ascending = mode == WORD_MODE ? hits[i].record > hits[i - 1].record ||
                                                   (hits[i].record == hits[i - 1].record &&
                                                    hits[i].word > hits[i - 1].word)
                                             : hits[i].record > hits[i - 1].record;
    ASSERT_TRUE(ascending) << i;
  }
  if (status < 0) {
    // A failed decoder must return the same error from both calls and not carry on with the data
    // that follows.
    EXPECT_EQ(decoder.NextEntry(&hit), status);
    EXPECT_EQ(decoder.SkipTo(&hit, 1, 1), status);
  }
}

TEST(CorruptLists, BitFlipsAreCaughtOrHarmless) {
  std::mt19937 rng(5);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (uint32_t length : {1u, 4u, 15u, 16u, 61u, 300u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << length << " entries");
      const List list = RandomList(rng, mode, length);
      const TermInfoT info = lists.Add(mode, list, true);
      const std::vector<uint8_t> bytes = lists.Bytes(info);
      uint32_t caught = 0;
      for (uint32_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = bytes;
        // Bits are numbered from the most significant of each byte, as in the lists: bit 9 is 0x40
        // in byte 1.
        flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        for (bool useSkips : {false, true}) {
          IndexDecompressorT decoder;
          // Attaching succeeds even for a damaged list; the damage shows only as entries are read.
          ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(mode, flipped, list)), 1);
          ExpectSaneOrFailed(decoder, mode, info.entries, useSkips);
        }
        IndexDecompressorT decoder;
        ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(mode, flipped, list)), 1);
        // A third decoder walks the list just to count the flips that end in an error. The others
        // may still decode to a valid, different list.
        if (WalkList(decoder, info.entries).end < 0) ++caught;
      }
      // In long lists most flips break the format; a flip in the padding or in a value of
      // the last group may not.
      if (length > 60) {
        // More than 60 percent of the flips must be caught: with 1000 bits, at least 601.
        EXPECT_GT(caught * 10, bytes.size() * 8 * 6);
      }
    }
  }
}

// Whole groups are decoded at once where a block has room for them, and skips pass over or
// stop in groups through the windows of both builds; the hits delivered and the status that
// ends the walk, a failure included, are those of NextEntry and of skips made code by code.
TEST(CorruptLists, BlocksAndSkipsDecodeAsEntryByEntry) {
  std::mt19937 rng(11);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (uint32_t length : {4u, 8u, 15u, 17u, 61u, 300u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << length << " entries");
      const List list = RandomList(rng, mode, length);
      const TermInfoT info = lists.Add(mode, list, true);
      const std::vector<uint8_t> bytes = lists.Bytes(info);
      const auto skipThrough = [&](const std::vector<uint8_t>& flipped, uint32_t seed,
                                   Decoding decoding) {
        DecodingBuild build(decoding);
        IndexDecompressorT decoder;
        EXPECT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(mode, flipped, list)), 1);
        return SkipThroughList(decoder, mode, info.entries, seed);
      };
      struct Run {
        uint32_t capacity;
        Decoding decoding;
      };
      const Run runs[] = {{1, Decoding::kBitInstructions},  {4, Decoding::kBitInstructions},
                          {15, Decoding::kBitInstructions}, {60, Decoding::kBitInstructions},
                          {4, Decoding::kBaseline},         {60, Decoding::kBaseline}};
      for (uint32_t bit = 0; bit <= bytes.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = bytes;
        // The last round leaves the list intact.
        if (bit < bytes.size() * 8) flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        IndexDecompressorT single;
        ASSERT_EQ(single.InitFromTerm(nullptr, InlineInfo(mode, flipped, list)), 1);
        const Walk expected = WalkList(single, info.entries);
        for (const Run& run : runs) {
          const uint32_t capacity = run.capacity;
          DecodingBuild build(run.decoding);
          IndexDecompressorT blocks;
          ASSERT_EQ(blocks.InitFromTerm(nullptr, InlineInfo(mode, flipped, list)), 1);
          SCOPED_TRACE(testing::Message() << "bit " << bit << ", capacity " << capacity
                                          << (run.decoding == Decoding::kBaseline ? ", baseline"
                                                                                  : ""));
          ExpectSameWalk(WalkInBlocks(blocks, info.entries, capacity), expected);
        }
        const Walk skips = skipThrough(flipped, bit, Decoding::kCodeByCode);
        for (Decoding decoding : tessel_test::kGroupBuilds) {
          SCOPED_TRACE(testing::Message()
                       << "skips, bit " << bit
                       << (decoding == Decoding::kBaseline ? ", baseline" : ""));
          ExpectSameWalk(skipThrough(flipped, bit, decoding), skips);
        }
      }
    }
  }
}

// Three groups: (1, 1), (1, 2), (1, 3), (1, 0xFFFFFFF0); then three hits after it in record 1
// and a 4th, in the same record, coded as a step from (1, 0xFFFFFFF0); then (2, 1) to (2, 4).
// A step of 15 makes the 4th word 0xFFFFFFFF; 16 takes it past 2^32, which every way of
// decoding fails, the skip that passes the group by its header included. The list is padded so
// that the windows have the bytes they need.
TEST(CorruptLists, AFourthWordPastTheLargestFails) {
  const auto spell = [](uint32_t step) {
    BitString first, second, third;
    first.Bits("1").Delta(2).Gamma(3).Delta(1).Delta(1).Delta(1);
    second.Bits("0").Delta(1).Delta(1).Delta(1);
    third.Bits("1").Delta(2).Gamma(3).Delta(1).Delta(1).Delta(1);
    BitString bits;
    bits.Bits("1").Delta(first.size()).Bits("0").Delta(1).Delta(0xFFFFFFF0u).Append(first);
    bits.Bits("1").Delta(second.size()).Bits("1").Delta(step).Append(second);
    bits.Bits("1").Delta(third.size()).Bits("0").Delta(1).Delta(4).Append(third);
    std::vector<uint8_t> bytes = bits.Bytes();
    bytes.resize(bytes.size() + 64);
    return bytes;
  };
  List list = {{1, 1}, {1, 2}, {1, 3}, {1, 0xFFFFFFF0u}};
  for (uint32_t word : {0xFFFFFFF1u, 0xFFFFFFF2u, 0xFFFFFFF3u, 0xFFFFFFFFu}) {
    list.push_back({1, word});
  }
  for (uint32_t word : {1u, 2u, 3u, 4u}) list.push_back({2, word});
  {
    ScratchDir dir;
    EncodedLists lists(dir.File("area"));
    std::vector<uint8_t> encoded = lists.Bytes(lists.Add(WORD_MODE, list));
    encoded.resize(encoded.size() + 64);
    ASSERT_EQ(encoded, spell(15));
  }
  for (Decoding decoding :
       {Decoding::kCodeByCode, Decoding::kBitInstructions, Decoding::kBaseline}) {
    SCOPED_TRACE(static_cast<int>(decoding));
    DecodingBuild build(decoding);
    for (uint32_t step : {15u, 16u}) {
      SCOPED_TRACE(step);
      const std::vector<uint8_t> bytes = spell(step);
      const TermInfoT info = InlineInfo(WORD_MODE, bytes, list);
      const int32_t end = step == 15 ? kExhausted : IX_ERR_COMPRESSION;
      IndexDecompressorT decoder;
      ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
      const Walk blocks = WalkInBlocks(decoder, info.entries, 60);
      EXPECT_EQ(blocks.end, end);
      EXPECT_EQ(blocks.hits.size(), step == 15 ? 12u : 4u);
      ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
      HitT hit, hits[4];
      uint32_t count = 0;
      EXPECT_EQ(decoder.SkipToWordGroup(&hit, 2, 1, hits, &count),
                step == 15 ? kExhausted : IX_ERR_COMPRESSION);
      ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
      EXPECT_EQ(decoder.SkipTo(&hit, 2, 1), step == 15 ? kDecoded : IX_ERR_COMPRESSION);
    }
  }
}

TEST(CorruptLists, CutListsFail) {
  std::mt19937 rng(6);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  std::vector<std::pair<List, TermInfoT>> items;
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (uint32_t length : {1u, 15u, 16u, 200u, 600u}) {
      const List list = RandomList(rng, mode, length);
      items.emplace_back(list, lists.Add(mode, list, true));
    }
  }
  FileClassT* file = lists.File();
  for (const auto& [list, info] : items) {
    SCOPED_TRACE(testing::Message() << "mode " << info.mode << ", " << list.size());
    const std::vector<uint8_t> bytes = lists.Bytes(info);
    for (uint32_t length = 0; length < bytes.size(); ++length) {
      TermInfoT cut = info;
      // The file still holds the rest of the list, so the decoder has to stop at fileEnd by itself
      // and report a compression error, not a read error. The inline copy below really ends at the
      // cut.
      cut.fileEnd = info.fileOffset + length;
      IndexDecompressorT decoder;
      ASSERT_EQ(decoder.InitFromTerm(file, cut), 1);
      ASSERT_EQ(WalkList(decoder, info.entries).end, IX_ERR_COMPRESSION) << length;
      const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + length);
      ASSERT_EQ(decoder.InitFromTerm(nullptr, InlineInfo(info.mode, head, list)), 1);
      ASSERT_EQ(WalkList(decoder, info.entries).end, IX_ERR_COMPRESSION) << length;
    }
  }
}

TEST(CorruptLists, WrongEntryCountsFail) {
  std::mt19937 rng(8);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    const List list = RandomList(rng, mode, 47);
    const TermInfoT info = lists.Add(mode, list);
    // The list has 47 entries, so each of these claims more than it holds, from one too many up to
    // the largest count.
    for (uint32_t entries : {48u, 50u, 62u, 94u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << entries);
      TermInfoT wrong = info;
      wrong.entries = entries;
      IndexDecompressorT decoder;
      ASSERT_EQ(decoder.InitFromTerm(nullptr, wrong), 1);
      // The bound is 100 and not the claimed count: with 0xFFFFFFFF, the condition i <= entries in
      // WalkList would always hold.
      EXPECT_EQ(WalkList(decoder, 100).end, IX_ERR_COMPRESSION);
    }
  }
}

// A damaged segment header can claim fewer records than its lists hold; their hits would
// otherwise be numbered into the next segment's records.
TEST(CorruptLists, RecordsBeyondTheSegmentFail) {
  std::mt19937 rng(10);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    const List list = RandomList(rng, mode, 120);
    TermInfoT info = lists.Add(mode, list);
    info.lastRecord = list.back().record;
    IndexDecompressorT decoder;
    ASSERT_EQ(decoder.InitFromTerm(lists.File(), info), 1);
    ExpectWalkGives(decoder, mode, list);
    info.lastRecord = list.back().record - 1;
    ASSERT_EQ(decoder.InitFromTerm(lists.File(), info), 1);
    EXPECT_EQ(WalkList(decoder, info.entries).end, IX_ERR_COMPRESSION);
    ASSERT_EQ(decoder.InitFromTerm(lists.File(), info), 1);
    HitT hit;
    EXPECT_EQ(decoder.SkipTo(&hit, 0xFFFFFFFFu, 0), IX_ERR_COMPRESSION);
    // A segment ending inside the list: blocks, in both builds, deliver the hits before the
    // first record beyond it and fail there, as entry by entry does.
    for (const Entry& beyond : list) {
      SCOPED_TRACE(beyond.record);
      info.lastRecord = beyond.record - 1;
      ASSERT_EQ(decoder.InitFromTerm(lists.File(), info), 1);
      const Walk expected = WalkList(decoder, info.entries);
      EXPECT_EQ(expected.end, IX_ERR_COMPRESSION);
      for (Decoding decoding : tessel_test::kGroupBuilds) {
        DecodingBuild build(decoding);
        ASSERT_EQ(decoder.InitFromTerm(lists.File(), info), 1);
        ExpectSameWalk(WalkInBlocks(decoder, info.entries, 60), expected);
      }
    }
  }
}

TEST(CorruptLists, AShortFileIsAReadFailure) {
  std::mt19937 rng(9);
  ScratchDir dir;
  TermInfoT info;
  {
    EncodedLists lists(dir.File("area"));
    lists.PadTo(10000);
    info = lists.Add(RECORD_MODE, RandomList(rng, RECORD_MODE, 3000), true);
    lists.File();
  }
  // Leaves 100 bytes of a list that needs at least 375, as 3000 entries take a bit or more each.
  // The info still claims the full length, so the data runs out in the file and not at fileEnd.
  std::filesystem::resize_file(dir.File("area"), info.fileOffset + 100);
  FileClassT file(dir.File("area").c_str());
  ASSERT_EQ(file.Open(FileClassT::kOpenExisting), 1);
  IndexDecompressorT decoder;
  ASSERT_EQ(decoder.InitFromTerm(&file, info), 1);
  EXPECT_EQ(WalkList(decoder, info.entries).end, IX_ERR_READ);
  // The decoder has to be attached again, because the read error of the walk would otherwise be
  // returned at once.
  ASSERT_EQ(decoder.InitFromTerm(&file, info), 1);
  HitT hit;
  EXPECT_EQ(decoder.SkipTo(&hit, 0xFFFFFFFFu, 0), IX_ERR_READ);
}

TEST(CorruptLists, FlippedEntryValuesDoNotCrash) {
  std::mt19937 rng(10);
  ScratchDir dir;
  EncodedLists lists(dir.File("area"));
  const List list = RandomList(rng, WORD_MODE, 12);
  const TermInfoT listInfo = lists.Add(WORD_MODE, list);
  BitString bits;
  bits.Gamma(1)
      .Delta(listInfo.records)
      .Delta(listInfo.hits - listInfo.records + 1)
      .Gamma(WORD_MODE)
      .Bits("0");
  std::vector<uint8_t> value = bits.Bytes();
  const std::vector<uint8_t> listBytes = lists.Bytes(listInfo);
  // The list follows the entry codes from the next full byte, as in a real inline value.
  value.insert(value.end(), listBytes.begin(), listBytes.end());
  for (uint32_t bit = 0; bit < value.size() * 8; ++bit) {
    std::vector<uint8_t> flipped = value;
    flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    TermInfoT info;
    // Refused values are fine here. The posting area is given a length of 0, so a flip that turns
    // the entry into a file list finds no valid offset, and what is accepted must be inline.
    if (!DecodeTermEntry(flipped.data(), flipped.size(), 0, 0, &info)) continue;
    ASSERT_EQ(info.inFile, 0u);
    ASSERT_LE(info.inlineData + info.inlineLength, flipped.data() + flipped.size());
    IndexDecompressorT decoder;
    ASSERT_EQ(decoder.InitFromTerm(nullptr, info), 1);
    // Uses the decoded mode, which a flip can change. A flipped count can claim billions of
    // entries, so the number of calls is capped; the few bytes of the list must run out before
    // that.
    ExpectSaneOrFailed(decoder, info.mode, info.entries < 200 ? info.entries : 200, false);
  }
}

// The record table of a segment: word counts and norm levels of every record.
TEST(RecordTable, ReadsEveryRecord) {
  ScratchDir dir;
  for (uint32_t records : {1u, 14u, 15u, 16u, 31u, 200u}) {
    SCOPED_TRACE(records);
    FileClassT file(dir.File("table" + std::to_string(records)).c_str());
    ASSERT_EQ(file.Open(FileClassT::kCreate), 1);
    const uint32_t segmentStart = 300;
    // The header gives the table's offset from the start of the segment, so the table begins at
    // byte 300 + 77 = 377 of the file. Both are nonzero, so leaving either out reads from the
    // wrong place.
    const uint32_t tableOffset = 77;
    while (file.Tell() < segmentStart + tableOffset) ASSERT_EQ(file.WriteByte(0xEE), 1);
    const float smallest = 0.5f, largest = 40.0f;
    const float base = RecordTableEncoder::LevelBase(smallest, largest);
    RecordTableEncoder encoder;
    ASSERT_TRUE(encoder.Begin(&file, smallest, base));
    std::vector<uint32_t> counts;
    std::vector<float> norms;
    for (uint32_t i = 0; i < records; ++i) {
      counts.push_back(1 + (i * 37) % 500);
      // Every fifth norm is 0, below the smallest; the others are spread from 0.5 to 40, which i %
      // 13 = 12 reaches exactly.
      norms.push_back(i % 5 == 0 ? 0.0f : smallest + (largest - smallest) * (i % 13) / 12.0f);
      ASSERT_TRUE(encoder.Add(counts.back(), norms.back()));
    }
    ASSERT_TRUE(encoder.Finish());
    // The table must be in the file before the decoder reads it.
    ASSERT_EQ(file.Flush(), 1);

    SegmentHeaderT header;
    header.hasRecordTable = 1;
    header.recordTableOffset = tableOffset;
    header.recordTableLength = file.Tell() - segmentStart - tableOffset;
    header.records = records;
    header.smallestNorm = smallest;
    header.levelBase = base;
    IndexDecompressorT decoder;
    ASSERT_EQ(decoder.InitFromRecordTable(&file, segmentStart, header), 1);
    for (uint32_t i = 0; i < records; ++i) {
      uint32_t count = 0;
      float norm = 0;
      ASSERT_EQ(decoder.ReadRecordTableEntry(&count, &norm), kDecoded) << i;
      EXPECT_EQ(count, counts[i]);
      const uint32_t level = RecordTableEncoder::Level(norms[i], smallest, base);
      // Norms are stored as levels, so the exact value is lost and the decoder returns the middle
      // of the level on a logarithmic scale, hence level + 0.5.
      EXPECT_FLOAT_EQ(norm, smallest * std::pow(base, level + 0.5f)) << i;
    }
    uint32_t count;
    float norm;
    EXPECT_EQ(decoder.ReadRecordTableEntry(&count, &norm), kExhausted);

    // The table itself is unchanged: its real entries are read first, and the one it lacks must
    // give an error and not kExhausted.
    header.records = records + 1;  // a table one record short
    ASSERT_EQ(decoder.InitFromRecordTable(&file, segmentStart, header), 1);
    for (uint32_t i = 0; i < records; ++i) decoder.ReadRecordTableEntry(&count, &norm);
    EXPECT_EQ(decoder.ReadRecordTableEntry(&count, &norm), IX_ERR_COMPRESSION);

    // Without the flag attaching is refused, although offset and length are still filled in.
    header.hasRecordTable = 0;
    EXPECT_EQ(decoder.InitFromRecordTable(&file, segmentStart, header), 0);
  }
}

}  // namespace
}  // namespace tessel
