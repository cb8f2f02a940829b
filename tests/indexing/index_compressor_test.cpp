// Tests of the segment encoder: posting lists, entry values and the record table bit for bit,
// the inline and posting-area rule, the failure statuses, and whole index files built around
// encoded segments and checked by the index checker of `tessel check`.
#include "indexing/index_compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "index_check.h"
#include "indexing/posting_list_encoder.h"
#include "indexing/record_table_encoder.h"
#include "support/temporary_root.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::TemporaryRoot;
using tessel_test::WriteWholeFile;

// A session's smallest and largest norm before any record with words.
const float kSmallestInitial = std::bit_cast<float>(0x7F7D87D7u);
// The two bit patterns are a huge and a tiny positive float, so the first real norm replaces both
// through std::min and std::max. In a session without words, smallest stays above largest, and the
// encoder has to cope with that pair.
const float kLargestInitial = std::bit_cast<float>(0x038F6DD4u);

// ---- bit strings -----------------------------------------------------------------------------

std::string BitString(const uint8_t* bytes, uint32_t count) {
  std::string bits;
  for (uint32_t i = 0; i < count; ++i) {
    // The highest bit comes first, as the codes are read: the byte F0 becomes 11110000.
    for (int b = 7; b >= 0; --b) bits.push_back((bytes[i] >> b & 1) ? '1' : '0');
  }
  return bits;
}

std::string BitString(const std::string& bytes) {
  return BitString(reinterpret_cast<const uint8_t*>(bytes.data()),
                   static_cast<uint32_t>(bytes.size()));
}

// Expected codes written with spaces between them for reading, padded to a byte boundary.
std::string Padded(std::string bits) {
  bits.erase(std::remove(bits.begin(), bits.end(), ' '), bits.end());
  // The outer remainder keeps a string that already ends on a byte boundary from growing by eight
  // zeros: 6 bits get 2 zeros, 8 bits get none.
  bits.append((8 - bits.size() % 8) % 8, '0');
  return bits;
}

// Reads Elias codes back from a string of '0' and '1' characters. Access goes through at(), so a
// value that ends in the middle of a code throws instead of reading past the end.
class BitReader {
 public:
  explicit BitReader(std::string bits) : bits_(std::move(bits)) {}
  uint32_t Bit() { return bits_.at(at_++) == '1'; }
  // The zeros tell how many digits follow the leading 1, which is itself the first digit of the
  // value: 00101 has two zeros, then 101 is read as 5. The 1 is not consumed by the counting loop,
  // so the second loop reads zeros + 1 bits.
  uint32_t Gamma() {
    int zeros = 0;
    while (bits_.at(at_) == '0') ++zeros, ++at_;
    uint32_t v = 0;
    for (int i = 0; i <= zeros; ++i) v = v << 1 | Bit();
    return v;
  }
  // GAMMA gives the number of binary digits and the leading 1 is implied, which is why v starts at
  // 1. For 01101, GAMMA reads 011 as 3 digits, and the remaining bits 01 extend 1 to 101, which is
  // 5.
  uint32_t Delta() {
    const uint32_t digits = Gamma();
    uint32_t v = 1;
    for (uint32_t i = 1; i < digits; ++i) v = v << 1 | Bit();
    return v;
  }
  size_t Position() const { return at_; }

 private:
  std::string bits_;
  size_t at_ = 0;
};

// ---- the session's files ---------------------------------------------------------------------

struct Posting {
  // Records count from 1; the encoder turns down record 0.
  uint32_t record;
  uint32_t value;  // word position (WORD_MODE), frequency (IDF_MODE), unused (RECORD_MODE)
};

struct MergedWord {
  std::string key;
  // Written to the merged run as given, not derived from the postings, so a test can make the two
  // differ: 3500 occurrences over 3000 postings in LongListsGoToThePostingArea.
  uint32_t occurrences;
  // In the order of the runs, so a record may appear twice in a row where it was split between two
  // of them.
  std::vector<Posting> postings;
};

void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i, value >>= 8) out.push_back(static_cast<char>(value));
}

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// Each char goes through uint8_t first, because a signed char of 0x80 or more would spread its
// sign bits over the bytes already gathered. The caller must make sure that the field lies within
// the string.
uint32_t BigEndian(const std::string& bytes, size_t at, int count = 4) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Seven bits go out at a time, the lowest first, and the high bit is set while more bytes follow:
// 300 becomes AC 02. The value is 64 bits wide because a record shifted left by one may not fit in
// 32.
void PutVarint(std::string& out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>(value | 0x80));
  out.push_back(static_cast<char>(value));
}

// The merged run of a session: key length, key, occurrences, data length and posting count
// (little-endian), then the postings as varints: a record field (record << 1 | 1 where a
// run's stretch starts, here at the first posting and wherever the records go back, else the
// difference to the record before << 1) and, by mode, the position or frequency.
std::string MergedData(uint32_t mode, const std::vector<MergedWord>& words) {
  std::string out;
  for (const MergedWord& word : words) {
    // The postings are encoded into a string of their own because their byte length stands in
    // front of them.
    std::string postings;
    for (size_t i = 0; i < word.postings.size(); ++i) {
      const uint32_t record = word.postings[i].record;
      // A repeated record is not a start but a difference of 0. The records 5, 7, 7, 6 give the
      // fields 11, 4, 0 and 13: 5 and 6 as starts with the low bit set, the others as differences
      // shifted left.
      const bool starts = i == 0 || record < word.postings[i - 1].record;
      PutVarint(postings, starts ? uint64_t{record} << 1 | 1
                                 : uint64_t{record - word.postings[i - 1].record} << 1);
      if (mode != RECORD_MODE) PutVarint(postings, word.postings[i].value);
    }
    // The key length takes a single byte, so a key here must not exceed 255 bytes.
    out.push_back(static_cast<char>(word.key.size()));
    out += word.key;
    PutLittleEndian(out, word.occurrences, 4);
    PutLittleEndian(out, static_cast<uint32_t>(postings.size()), 4);
    PutLittleEndian(out, static_cast<uint32_t>(word.postings.size()), 4);
    out += postings;
  }
  return out;
}

std::string BigEndianWords(const std::vector<uint32_t>& values) {
  std::string out;
  for (uint32_t v : values) PutBigEndian(out, v);
  return out;
}

// Norms travel as their exact bit patterns, so the tests can compare them without rounding.
std::vector<uint32_t> NormBits(const std::vector<float>& norms) {
  std::vector<uint32_t> bits;
  for (float n : norms) bits.push_back(std::bit_cast<uint32_t>(n));
  return bits;
}

// What a session hands the encoder.
struct Session {
  uint32_t mode = RECORD_MODE;
  std::vector<MergedWord> words;
  uint32_t records = 1;
  // One count per record in record order, none of them 0, which the encoder rejects. In
  // RECORD_MODE Encode ignores the counts and norms, so a test may leave them set.
  std::vector<uint32_t> wordCounts;  // modes 2 and 3
  std::vector<float> norms;          // modes 2 and 3
  float smallest = 0;
  float largest = 0;
  bool withoutMergedData = false;  // a session may also hand over no merged data at all
};

// When the build fails, only status carries a result; the other members keep their defaults.
struct Built {
  int32_t status = IX_OK;
  std::string segment;      // the segment file's bytes
  std::string placeholder;  // the same, right after the first header was written
  SegmentHeaderT header;
  // Tells something in modes 2 and 3 only, as Encode writes no norm file in RECORD_MODE.
  bool normFileRemoved = false;
};

// Runs the encoder as a session does: build, then header, body and header again into a
// segment file of its own.
Built Encode(const Session& s, uint32_t pageSize = IndexCompressorT::kDictionaryPageSize) {
  Built built;
  ScratchDir dir;
  const std::string merged = dir.File("merged"), counts = dir.File("counts"),
                    norms = dir.File("norms"), segment = dir.File("segment");
  WriteWholeFile(merged, MergedData(s.mode, s.words));
  const bool perRecord = s.mode != RECORD_MODE;
  if (perRecord) {
    WriteWholeFile(counts, BigEndianWords(s.wordCounts));
    WriteWholeFile(norms, BigEndianWords(NormBits(s.norms)));
  }
  FileClassT mergedFile(merged.c_str()), countsFile(counts.c_str()), normFile(norms.c_str());
  FileClassT segmentFile(segment.c_str());
  {
    // The block ends the encoder's life before the norm file is looked for and the segment is read
    // back.
    IndexCompressorT encoder(pageSize);
    built.status = encoder.BuildSegmentData(s.withoutMergedData ? nullptr : &mergedFile,
                                            perRecord ? &countsFile : nullptr,
                                            perRecord ? &normFile : nullptr, s.mode, s.records,
                                            s.smallest, s.largest);
    // The segment file is created only after a successful build, so a failed one leaves without
    // it.
    if (built.status != IX_OK) return built;
    EXPECT_EQ(segmentFile.Open(FileClassT::kCreate), 1);
    EXPECT_EQ(encoder.WriteSegmentHeader(&segmentFile), IX_OK);
    // The flush brings the first header to disk, where ReadWholeFile opens the file by name and
    // reads it while segmentFile is still open.
    EXPECT_EQ(segmentFile.Flush(), 1);
    built.placeholder = ReadWholeFile(segment);
    EXPECT_EQ(encoder.AppendSegmentBody(), IX_OK);
    // The offsets and the segment length are settled by the body, so the header is written a
    // second time after it. The file is closed before its final bytes are read.
    EXPECT_EQ(encoder.RewriteSegmentHeader(), IX_OK);
    EXPECT_EQ(segmentFile.Close(), 1);
    built.header = encoder.Header();
  }
  built.normFileRemoved = !normFile.Exists();
  built.segment = ReadWholeFile(segment);
  return built;
}

// ---- reading a segment back ------------------------------------------------------------------

constexpr size_t kSegmentHeader = 146;

struct Fields {
  uint32_t postingOffset, postingLength, terms, recordTableOffset, recordTableLength,
      normOffset, normLength, records, length, leaves;
};

// Picks the big-endian header fields by their byte position. The values must follow the member
// order of Fields, which is why leaves comes last although it lies first, at 34. The segment
// length at 142 ends the header at byte 146.
Fields ReadFields(const std::string& s) {
  return Fields{BigEndian(s, 50), BigEndian(s, 58),  BigEndian(s, 62),
                BigEndian(s, 72), BigEndian(s, 80),  BigEndian(s, 88),
                BigEndian(s, 96), BigEndian(s, 112), BigEndian(s, 142),
                BigEndian(s, 34)};
}

// Keys and entry values of the first leaf page.
std::vector<std::pair<std::string, std::string>> FirstLeafEntries(const std::string& s,
                                                                  size_t pageSize = 4096) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Skips the page's first byte, the separator length, to reach the first entry.
  size_t at = kSegmentHeader + 1;
  std::string previous;
  while (at < kSegmentHeader + pageSize) {
    const uint8_t length = static_cast<uint8_t>(s[at]);
    // A key length of 0 marks the end of the entries, except in the first entry, where it is the
    // empty key. Without that exception a dictionary that holds the empty key would read as having
    // no entries.
    if (!entries.empty() && length == 0) break;
    std::string key;
    if (entries.empty()) {
      key = s.substr(at + 1, length);
      at += 1 + length;
    } else {
      // Later keys leave out what they share with the key before, while length stays that of the
      // full key. After "abc", the length 4 with 2 shared bytes and "xy" gives "abxy", and the
      // entry's key part takes 2 + 2 bytes.
      const uint8_t shared = static_cast<uint8_t>(s[at + 1]);
      key = previous.substr(0, shared) + s.substr(at + 2, length - shared);
      at += 2 + length - shared;
    }
    const uint8_t valueLength = static_cast<uint8_t>(s[at]);
    entries.emplace_back(key, s.substr(at + 1, valueLength));
    at += 1 + valueLength;
    previous = key;
  }
  return entries;
}

struct EntryValue {
  // one and offset are filled in only when the list lies in the posting area; an inline list
  // follows the prefix instead.
  uint32_t format, records, hits, mode, inPostingArea, one = 0, offset = 0;
  size_t prefixBits;
};

EntryValue DecodeEntryValue(const std::string& value) {
  BitReader r(BitString(value));
  EntryValue e{};
  e.format = r.Gamma();
  e.records = r.Delta();
  // A record has at least one hit, so only the surplus plus 1 is stored: 3500 hits in 3000 records
  // are coded as 501, and 501 + 3000 - 1 gives 3500 back.
  e.hits = r.Delta() + e.records - 1;
  e.mode = r.Gamma();
  e.inPostingArea = r.Bit();
  if (e.inPostingArea) {
    e.one = r.Delta();
    // DELTA has no code for 0, so the offset is stored one higher.
    e.offset = r.Delta() - 1;
  }
  // Bits used so far, before the padding to a byte boundary; LongListsGoToThePostingArea compares
  // them with the size of the whole value.
  e.prefixBits = r.Position();
  return e;
}

// ---- posting lists, bit for bit -----------------------------------------------------------

std::string EncodeList(uint32_t mode, const std::vector<Posting>& postings) {
  PostingListEncoder list;
  // With no posting area to write to, the lists passed here must stay within the inline limit,
  // which the last check confirms.
  list.Begin(mode, nullptr);
  for (const Posting& p : postings) EXPECT_TRUE(list.Add(p.record, p.value));
  EXPECT_TRUE(list.Finish());
  EXPECT_FALSE(list.InPostingArea());
  return BitString(list.InlineBytes(), list.Length());
}

std::vector<Posting> Records(uint32_t first, uint32_t count) {
  std::vector<Posting> out;
  for (uint32_t r = first; r < first + count; ++r) out.push_back({r, 1});
  return out;
}

TEST(PostingLists, RecordListsComeInGroupsOfFifteen) {
  // DELTA(14) is the skip over fourteen DELTA(1) entries, DELTA(15) the 15th record.
  const std::string fullGroup = "1 00100110 00100111 11111111111111";
  // A list that ends with a full group has no empty group after it. The leading 1 marks the full
  // group; the shorter last groups in the following checks start with 0.
  EXPECT_EQ(EncodeList(RECORD_MODE, Records(1, 15)), Padded(fullGroup));
  // Record 16 opens a second group, coded as the difference 1 to record 15, the last one of the
  // group before.
  EXPECT_EQ(EncodeList(RECORD_MODE, Records(1, 16)), Padded(fullGroup + " 0 1"));
  EXPECT_EQ(EncodeList(RECORD_MODE, Records(1, 14)), Padded("0 11111111111111"));
  EXPECT_EQ(EncodeList(RECORD_MODE, {{5, 1}}), Padded("0 01101"));
}

TEST(PostingLists, RecordSplitBetweenRunsIsOneEntry) {
  // A record-level index drops the repeated record; a weighted one adds the frequencies.
  EXPECT_EQ(EncodeList(RECORD_MODE, {{7, 1}, {7, 1}, {9, 1}}), Padded("0 01111 0100"));
  // The frequencies 2 and 3 add up to 5, coded as GAMMA 00101 behind DELTA(7). Record 9 follows as
  // the difference 2, which is 0100, with weight 1.
  EXPECT_EQ(EncodeList(IDF_MODE, {{7, 2}, {7, 3}, {9, 1}}), Padded("0 01111 00101 0100 1"));
  // The split record is the 15th: its weight is complete before the group is written.
  std::vector<Posting> postings = Records(1, 15);
  // Record 15 already has weight 1, so its total is 3, coded as 011. The skip covers fourteen
  // entries of two bits, a difference and a weight, hence DELTA(28) = 00101 1100.
  postings.push_back({15, 2});
  postings.push_back({16, 1});
  EXPECT_EQ(EncodeList(IDF_MODE, postings),
            Padded("1 001011100 00100111 011 " + std::string(14 * 2, '1') + " 0 1 1"));
}

TEST(PostingLists, WordListGroupsOfFour) {
  // The group (1,1) (2,1) (3,1) (3,2): its 4th hit in a new record (S = 0), its first hit
  // opening a record (R = 1, DELTA(2), count 1); skip 13 = the R bit and 12 code bits.
  const std::vector<Posting> first = {{1, 1}, {2, 1}, {3, 1}, {3, 2}};
  // The 4th hit (3,2) comes first, as DELTA(3) from record 0 and DELTA(2) for its position. The
  // record difference after R is stored one higher, so DELTA(2) stands for the step from 0 to 1.
  // The three groups of ones and codes at the end are records 1, 2 and 3, the last without the hit
  // already coded.
  const std::string firstGroup = "1 00100101 0 0101 0100  1 0100 1 1  1 1 1  1 1 1";
  struct Case {
    const char* name;
    std::vector<Posting> hits;
    std::string bits;
  };
  // The hits continue from (3,2). In the first case DELTA(10) is 12 - 2 and the other hits are the
  // steps 3, 2 and 2. In the second, DELTA(1) after R means that the record is unchanged, 0101 is
  // the step from position 2 to 5, and 010 counts the two hits in record 4 besides the one coded
  // first. The last case steps by DELTA(2) from record 3 to 5.
  const Case cases[] = {
      {"in the previous hit's record: S = 1, DELTA(10); R = 0, DELTA(3) DELTA(2) DELTA(2)",
       {{3, 5}, {3, 7}, {3, 9}, {3, 12}},
       "1 00100101 1 00100010  0 0101 0100 0100"},
      {"first hit in the previous record, then a new one",
       {{3, 5}, {4, 1}, {4, 2}, {4, 3}},
       "1 00100101 0 1 0101  1 1 1 0101  1 010 1  1"},
      {"a last group of two", {{3, 5}, {5, 1}}, "0 1 1 1 0101  0100 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixed first group goes in front so that the second one has a previous record and
    // position to be coded against.
    std::vector<Posting> hits = first;
    hits.insert(hits.end(), c.hits.begin(), c.hits.end());
    EXPECT_EQ(EncodeList(WORD_MODE, hits), Padded(firstGroup + " " + c.bits));
  }
}

TEST(PostingLists, CountsOfTheList) {
  struct Case {
    uint32_t mode;
    std::vector<Posting> postings;
    uint32_t records, entries;
  };
  // Repeated records count once in the record and weighted modes. In the last case the positions 1
  // and 4 of record 2 do not go beyond the 4 already taken, so they are dropped and two entries
  // remain: (2,4) and (3,1).
  const Case cases[] = {{RECORD_MODE, {{2, 1}, {2, 1}, {5, 1}}, 2, 2},
                        {IDF_MODE, {{2, 4}, {2, 1}, {5, 1}}, 2, 2},
                        {WORD_MODE, {{2, 1}, {2, 3}, {5, 1}, {5, 2}, {6, 9}}, 3, 5},
                        // a special word's position 1 that the run before has passed
                        {WORD_MODE, {{2, 4}, {2, 1}, {2, 4}, {3, 1}}, 2, 2}};
  for (const Case& c : cases) {
    PostingListEncoder list;
    list.Begin(c.mode, nullptr);
    for (const Posting& p : c.postings) ASSERT_TRUE(list.Add(p.record, p.value));
    ASSERT_TRUE(list.Finish());
    EXPECT_EQ(list.Records(), c.records);
    EXPECT_EQ(list.Entries(), c.entries);
  }
}

TEST(PostingLists, PostingsThatCannotBeCoded) {
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    PostingListEncoder list;
    list.Begin(mode, nullptr);
    EXPECT_FALSE(list.Add(0, 1)) << "record 0";
  }
  PostingListEncoder list;
  list.Begin(RECORD_MODE, nullptr);
  ASSERT_TRUE(list.Add(9, 1));
  EXPECT_FALSE(list.Add(8, 1)) << "records out of order";
  // Begin starts a new list on the same object, even after an Add that failed.
  list.Begin(IDF_MODE, nullptr);
  ASSERT_TRUE(list.Add(3, 0));
  // GAMMA has no code for 0. Add takes the posting, as a further one could still raise the weight
  // of record 3, so the failure shows at Finish.
  EXPECT_FALSE(list.Finish()) << "a weight of 0";
}

// Lists of up to 200 bytes stay inline; one byte more and the list is in the posting area,
// written there whole from its start offset.
TEST(PostingLists, InlineUpToTwoHundredBytes) {
  ScratchDir dir;
  const std::string name = dir.File("area");
  FileClassT area(name.c_str());
  ASSERT_EQ(area.Open(FileClassT::kCreate), 1);
  // Three bytes in front make the start offset differ from 0, so the test can tell an offset in
  // the file from one counted from the list's own start.
  ASSERT_EQ(area.Write("xyz", 3), 1);
  std::string lastInline, firstInArea;
  // DELTA(37) takes 10 bits. A full group takes 171: the flag, 14 for the skip of 140, 16 for
  // DELTA(555) and 140 for the other records. Nine groups and a last one of six records make 1600
  // bits, so 141 records fill 200 bytes exactly and the 142nd moves the list to the area.
  for (uint32_t count = 100; count < 400; ++count) {
    PostingListEncoder list;
    list.Begin(RECORD_MODE, &area);
    for (uint32_t i = 1; i <= count; ++i) ASSERT_TRUE(list.Add(i * 37, 1));
    ASSERT_TRUE(list.Finish());
    EXPECT_EQ(list.InPostingArea(), list.Length() > PostingListEncoder::kInlineLimit) << count;
    EXPECT_EQ(list.StartOffset(), 3u);
    if (list.InPostingArea()) {
      EXPECT_EQ(area.Tell(), 3 + list.Length());
      // The file must be closed before it is read back by name; the three bytes in front are then
      // cut off.
      ASSERT_EQ(area.Close(), 1);
      firstInArea = ReadWholeFile(name).substr(3);
      ASSERT_EQ(firstInArea.size(), list.Length());
      break;
    }
    lastInline.assign(reinterpret_cast<const char*>(list.InlineBytes()), list.Length());
    EXPECT_EQ(area.Tell(), 3u) << "an inline list writes nothing to the posting area";
  }
  // Guards against a loop that ran through without a list ever reaching the area.
  ASSERT_FALSE(firstInArea.empty());
  // The last inline list must come close to the limit, or the move happened too early.
  EXPECT_GT(lastInline.size(), PostingListEncoder::kInlineLimit - 8);
  // One more record changes only the end of the list, so both must begin with the same bytes,
  // including those gathered before the limit was passed.
  EXPECT_EQ(firstInArea.compare(0, 100, lastInline, 0, 100), 0);
}

// ---- the record table ------------------------------------------------------------------------

TEST(RecordTable, LevelsOfNorms) {
  const float smallest = 0.5f, largest = 40.0f;
  const float base = RecordTableEncoder::LevelBase(smallest, largest);
  // Eight levels divide the range from smallest to largest evenly on a logarithmic scale, so the
  // base is the eighth root of 40 / 0.5 = 80.
  EXPECT_FLOAT_EQ(base, std::pow(80.0f, 0.125f));
  struct Case {
    float norm;
    uint32_t level;
  };
  // The level is the whole part of the logarithm of norm / smallest to the base, held between 0
  // and 7: 3.5 gives 3 and 6.9 gives 6. The largest norm itself comes to 8 and is brought down to
  // 7.
  const Case cases[] = {{0.0f, 0},      {smallest, 0},
                        {largest, 7},   {largest * 10, 7},
                        {smallest * std::pow(base, 3.5f), 3},
                        {smallest * std::pow(base, 6.9f), 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(RecordTableEncoder::Level(c.norm, smallest, base), c.level) << c.norm;
  }
  // All records of the same norm, or none with words: every level is 0.
  EXPECT_EQ(RecordTableEncoder::Level(2.0f, 2.0f, RecordTableEncoder::LevelBase(2.0f, 2.0f)), 0u);
  // Largest lies far below smallest here, so their ratio gives no usable base, and the level must
  // still come out as 0.
  const float emptyBase = RecordTableEncoder::LevelBase(kSmallestInitial, kLargestInitial);
  EXPECT_EQ(RecordTableEncoder::Level(0.0f, kSmallestInitial, emptyBase), 0u);
  // A norm of exactly 0 stands for 1/8 in the base.
  EXPECT_FLOAT_EQ(RecordTableEncoder::LevelBase(0.0f, 32.0f), std::pow(256.0f, 0.125f));
  EXPECT_FLOAT_EQ(RecordTableEncoder::MeasuredSmallest(0.0f), 0.125f);
}

// ---- whole segments ------------------------------------------------------------------------

class SegmentTest : public ::testing::Test {
 protected:
  // Runs after each test of this fixture, the one on failures included, so a build that gives up
  // halfway must remove its temporary files too.
  void TearDown() override { EXPECT_TRUE(TemporaryRoot::Empty()) << "a temporary file remains"; }
};

TEST_F(SegmentTest, WordOnceInRecordFive) {
  Session s;
  // The value F0 34 starts with 1 1 1 1 0: format 1, one record, one hit, mode 1, list inline.
  // Zeros fill up the byte, then 34 holds the list from a byte boundary: 0 for a last group, 01101
  // for record 5 and two bits of padding.
  s.words = {{"x", 1, {{5, 1}}}};
  s.records = 5;
  const Built built = Encode(s);
  ASSERT_EQ(built.status, IX_OK);
  // Page 0 begins with its separator length 1, then [1] x [2] F0 34.
  EXPECT_EQ(built.segment.substr(kSegmentHeader, 6), std::string("\x01\x01x\x02\xF0\x34", 6));
  const Fields f = ReadFields(built.segment);
  EXPECT_EQ(f.terms, 1u);
  EXPECT_EQ(f.records, 5u);
  EXPECT_EQ(f.postingOffset, kSegmentHeader + 4096 + 2);
  EXPECT_EQ(f.postingLength, 0u);
  EXPECT_EQ(f.length, built.segment.size());
}

TEST_F(SegmentTest, HeaderFieldsOfEachMode) {
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    Session s;
    s.mode = mode;
    s.words = {{"a", 2, {{1, 1}, {2, 1}}}};
    s.records = 2;
    s.wordCounts = {1, 1};
    s.norms = {0.5f, 0.5f};
    s.smallest = s.largest = 0.5f;
    const Built built = Encode(s);
    ASSERT_EQ(built.status, IX_OK);
    const std::string& seg = built.segment;
    EXPECT_EQ(BigEndian(seg, 0), 0x8547B089u);
    EXPECT_EQ(BigEndian(seg, 4, 2), 1u);
    EXPECT_EQ(BigEndian(seg, 6, 2), mode);
    EXPECT_EQ(BigEndian(seg, 8, 2), 1u);
    EXPECT_EQ(BigEndian(seg, 10), 96969696u);
    // The position is counted from byte 10, where the dictionary header starts: 10 + 136 = 146,
    // the size of the segment header.
    EXPECT_EQ(BigEndian(seg, 18), 136u) << "page 0 right after the segment header";
    EXPECT_EQ(BigEndian(seg, 66, 2), mode == RECORD_MODE ? 0u : 1u);
    EXPECT_EQ(BigEndian(seg, 116, 2), 0u);
    // The length 8 is passed because the literal contains zero bytes, at the first of which the
    // string would otherwise end.
    EXPECT_EQ(seg.substr(130, 8), std::string("\0\x0f\0\x0f\0\x0f\0\x04", 8));
    const Fields f = ReadFields(seg);
    EXPECT_EQ(f.length, seg.size());
    if (mode == RECORD_MODE) {
      EXPECT_EQ(f.recordTableOffset + f.recordTableLength + f.normOffset + f.normLength, 0u);
      EXPECT_EQ(BigEndian(seg, 100) | BigEndian(seg, 104) | BigEndian(seg, 108), 0u);
    } else {
      EXPECT_EQ(f.recordTableOffset, f.postingOffset + f.postingLength);
      EXPECT_EQ(f.normOffset, f.recordTableOffset + f.recordTableLength);
      // Two records with a norm of four bytes each.
      EXPECT_EQ(f.normLength, 8u);
      EXPECT_EQ(f.normOffset + f.normLength, f.length);
      EXPECT_TRUE(built.normFileRemoved);
    }
    EXPECT_EQ(built.header.segmentLength, f.length);
    // The first header holds what was known before the body: no dictionary header, no
    // offsets, no length.
    const std::string& first = built.placeholder;
    ASSERT_EQ(first.size(), kSegmentHeader);
    EXPECT_EQ(first.substr(0, 10), seg.substr(0, 10));
    EXPECT_EQ(first.substr(10, 36), std::string(36, '\0'));
    const Fields p = ReadFields(first);
    EXPECT_EQ(p.postingOffset | p.postingLength | p.recordTableOffset | p.normOffset | p.length,
              0u);
    EXPECT_EQ(first.substr(62, 6), seg.substr(62, 6)) << "terms and record-table flag";
    EXPECT_EQ(first.substr(100, 38), seg.substr(100, 38)) << "norms, records and constants";
  }
}

TEST_F(SegmentTest, RecordTableAndNormBlock) {
  Session s;
  s.mode = IDF_MODE;
  s.words = {{"w", 6, {{1, 1}, {2, 2}, {3, 3}}}};
  s.records = 3;
  s.wordCounts = {1, 2, 3};
  s.norms = {0.0f, 1.0f, 4.0f};
  // The smallest norm is 1 although record 1 has norm 0: a session leaves zero norms out of both
  // extremes, as Index does below.
  s.smallest = 1.0f;
  s.largest = 4.0f;
  const Built built = Encode(s);
  ASSERT_EQ(built.status, IX_OK);
  const Fields f = ReadFields(built.segment);
  // GAMMA(1) GAMMA(15) GAMMA(3), DELTA(16), then GAMMA(word count) and the level per record:
  // norm 0 counts as the smallest (level 0), the largest norm gets level 7.
  EXPECT_EQ(BitString(built.segment.substr(f.recordTableOffset, f.recordTableLength)),
            Padded("1 0001111 011  001010000  1 000  010 000  011 111"));
  // The norm block is the norm file byte for byte, in the same big-endian form.
  EXPECT_EQ(built.segment.substr(f.normOffset, f.normLength), BigEndianWords(NormBits(s.norms)));
  EXPECT_EQ(BigEndian(built.segment, 100), std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(BigEndian(built.segment, 104), std::bit_cast<uint32_t>(4.0f));
  EXPECT_EQ(BigEndian(built.segment, 108),
            std::bit_cast<uint32_t>(static_cast<float>(std::pow(4.0, 0.125))));
}

TEST_F(SegmentTest, LongListsGoToThePostingArea) {
  Session s;
  std::vector<Posting> many = Records(1, 3000);
  // DELTA(3) takes 4 bits, so 3000 records need at least 1500 bytes, far above the inline limit.
  for (Posting& p : many) p.record = p.record * 3;
  s.words = {{"a", 3000, many}, {"b", 3500, many}, {"c", 2, {{4, 1}, {9, 1}}}};
  s.records = 9000;
  const Built built = Encode(s);
  ASSERT_EQ(built.status, IX_OK);
  const Fields f = ReadFields(built.segment);
  const auto entries = FirstLeafEntries(built.segment);
  ASSERT_EQ(entries.size(), 3u);
  const EntryValue a = DecodeEntryValue(entries[0].second);
  const EntryValue b = DecodeEntryValue(entries[1].second);
  const EntryValue c = DecodeEntryValue(entries[2].second);
  EXPECT_EQ(a.inPostingArea, 1u);
  EXPECT_EQ(a.one, 1u);
  EXPECT_EQ(a.offset, 0u);
  EXPECT_EQ(b.inPostingArea, 1u);
  EXPECT_EQ(b.records, 3000u);
  EXPECT_EQ(b.hits, 3500u);
  // The second list starts where the first ends, so its offset is also the first list's length and
  // half of the whole area.
  EXPECT_EQ(b.offset * 2, f.postingLength) << "two lists of the same length, back to back";
  EXPECT_EQ(entries[1].second.size(), (b.prefixBits + 7) / 8) << "nothing after the offset";
  EXPECT_EQ(c.inPostingArea, 0u);
  const std::string area = built.segment.substr(f.postingOffset, f.postingLength);
  EXPECT_EQ(area.substr(0, b.offset), area.substr(b.offset));
}

// With a small page an inline entry can outgrow every page: its list goes to the posting area.
TEST_F(SegmentTest, InlineEntryTooLongForAnyPageMovesToThePostingArea) {
  Session s;
  const std::string longKey(100, 'k');
  s.words = {{"a", 1, {{1, 1}}}, {longKey, 30, Records(1, 30)}};
  // DELTA(1000) takes 16 bits, so the 30 records need some 60 bytes. That is within the inline
  // limit, but together with the key of 100 bytes it is too much for a page of 128.
  for (Posting& p : s.words[1].postings) p.record *= 1000;
  s.records = 30000;
  const Built built = Encode(s, 128);
  ASSERT_EQ(built.status, IX_OK);
  const Fields f = ReadFields(built.segment);
  const auto entries = FirstLeafEntries(built.segment, 128);
  ASSERT_EQ(entries.size(), 2u) << "the in-file entry fits the page the inline one did not";
  ASSERT_EQ(entries[1].first, longKey);
  const EntryValue e = DecodeEntryValue(entries[1].second);
  EXPECT_EQ(e.inPostingArea, 1u);
  EXPECT_EQ(e.offset, 0u);
  // The bounds show that the list moved for want of page space, not because it passed the inline
  // limit.
  EXPECT_GT(f.postingLength, 20u);
  EXPECT_LE(f.postingLength, PostingListEncoder::kInlineLimit);
}

TEST_F(SegmentTest, FailuresReportTheirStatus) {
  struct Case {
    const char* name;
    uint32_t mode;
    std::string merged;
    std::vector<uint32_t> counts;
    std::vector<uint32_t> norms;
    int32_t status;
  };
  const std::string good = MergedData(WORD_MODE, {{"a", 1, {{1, 1}}}});
  const std::string truncated = good.substr(0, good.size() - 1);
  // MergedData marks the step back from 2 to 1 as a new start, so the run itself is well formed
  // and it is the order of the records that must be refused.
  const std::string disordered = MergedData(RECORD_MODE, {{"a", 2, {{2, 1}, {1, 1}}}});
  std::string wrongLength = MergedData(RECORD_MODE, {{"a", 1, {{1, 1}}}});
  // The data length follows the key length, the one-byte key and four bytes of occurrences, so its
  // low byte is at index 6. The single posting takes 1 byte, not 5.
  wrongLength[1 + 1 + 4] = 5;
  std::string shortLength = MergedData(RECORD_MODE, {{"a", 2, {{1, 1}, {2, 1}}}});
  shortLength[1 + 1 + 4] = 1;
  std::string endless = MergedData(RECORD_MODE, {{"a", 1, {{1, 1}}}});
  // The posting becomes ten bytes that each announce another one, and the data length is set to 10
  // to match, so the length check alone cannot catch it.
  endless.back() = '\xff';
  endless += std::string(9, '\xff');
  endless[1 + 1 + 4] = 10;
  // The build is told of 2 records. A count whose norm is missing is a read error, while files
  // that disagree with the number of records, or a count of 0, are compression errors. Damage in
  // the merged data gives the general error.
  const Case cases[] = {
      {"a word count without a norm", WORD_MODE, good, {1, 1}, {0}, IX_ERR_READ},
      {"fewer word counts than records", WORD_MODE, good, {1}, {0}, IX_ERR_COMPRESSION},
      {"more norms than records", WORD_MODE, good, {1, 1}, {0, 0, 0}, IX_ERR_COMPRESSION},
      {"a word count of 0", WORD_MODE, good, {1, 0}, {0, 0}, IX_ERR_COMPRESSION},
      {"merged data cut short", WORD_MODE, truncated, {1, 1}, {0, 0}, IX_ERR_GENERAL},
      {"records out of order", RECORD_MODE, disordered, {}, {}, IX_ERR_GENERAL},
      {"data length not the postings'", RECORD_MODE, wrongLength, {}, {}, IX_ERR_GENERAL},
      {"data length short of the postings", RECORD_MODE, shortLength, {}, {}, IX_ERR_GENERAL},
      {"a posting that never ends", RECORD_MODE, endless, {}, {}, IX_ERR_GENERAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string merged = dir.File("merged"), counts = dir.File("counts"),
                      norms = dir.File("norms");
    WriteWholeFile(merged, c.merged);
    WriteWholeFile(counts, BigEndianWords(c.counts));
    WriteWholeFile(norms, BigEndianWords(c.norms));
    FileClassT mergedFile(merged.c_str()), countsFile(counts.c_str()), normFile(norms.c_str());
    // A new encoder for each case keeps a failed build from affecting the next.
    IndexCompressorT encoder;
    const bool perRecord = c.mode != RECORD_MODE;
    EXPECT_EQ(encoder.BuildSegmentData(&mergedFile, perRecord ? &countsFile : nullptr,
                                       perRecord ? &normFile : nullptr, c.mode, 2, 0, 0),
              c.status);
  }
  ScratchDir dir;
  const std::string missing = dir.File("missing");
  FileClassT absent(missing.c_str());
  IndexCompressorT encoder;
  EXPECT_EQ(encoder.BuildSegmentData(&absent, nullptr, nullptr, RECORD_MODE, 1, 0, 0),
            IX_ERR_OPEN);
  // Merged data is left out here, so the absent per-record files are what cannot be opened.
  IndexCompressorT perRecord;
  EXPECT_EQ(perRecord.BuildSegmentData(nullptr, &absent, &absent, WORD_MODE, 1, 0, 0),
            IX_ERR_OPEN);
}

// ---- whole index files, checked by the index checker -----------------------------------------

// A generated text: records of words drawn with a skewed frequency, some records empty.
struct Document {
  std::vector<std::string> vocabulary;
  std::vector<std::vector<uint32_t>> records;  // word numbers, in position order
};

Document MakeDocument(uint32_t recordCount, uint32_t seed) {
  Document doc;
  doc.vocabulary.push_back("");  // the empty key sorts first
  for (uint32_t i = 1; i < 300; ++i) {
    std::string word;
    // Writes i in base 26 with the lowest digit first, so 26 becomes "ab" and 27 "bb". The last
    // digit is not 0, which keeps the words distinct.
    for (uint32_t n = i; n > 0; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
    // Bytes from 0x80 up put the unsigned key order to the test, and the long run of q below gives
    // keys with a long shared prefix that fill the pages quickly.
    if (i % 17 == 0) word.push_back(static_cast<char>(0x80 + i % 128));
    if (i % 41 == 0) word = std::string(200, 'q') + word;
    doc.vocabulary.push_back(word);
  }
  // The distribution may give other values with another standard library. That does no harm,
  // because the expected lists are derived from the same document.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (uint32_t r = 0; r < recordCount; ++r) {
    const uint32_t length = r % 23 == 0 ? 0 : 1 + random() % 30;
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < length; ++i) {
      // Cubing a number below 1 favours low word numbers: 0.5 becomes 0.125 and picks word 37 of
      // 300. Word 0, the empty key, is drawn about 15 times in 100, which gives it a long list.
      words.push_back(static_cast<uint32_t>(std::pow(unit(random), 3) * doc.vocabulary.size()));
    }
    doc.records.push_back(words);
  }
  return doc;
}

bool KeyLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) {
                                        // Where char is signed, a plain comparison would sort
                                        // bytes from 0x80 up before the letters.
                                        return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
                                      });
}

// The session a document gives in mode, with every 97th record split between two runs, and
// the lists the checker should decode: (record, 1), (record, position) or (record, weight).
struct Expected {
  Session session;
  // The comparator is a function pointer, so it has to be passed in; a map built without it would
  // call a null pointer.
  std::map<std::string, std::vector<Posting>, decltype(&KeyLess)> lists{&KeyLess};
};

Expected Index(const Document& doc, uint32_t mode) {
  Expected e;
  Session& s = e.session;
  s.mode = mode;
  s.records = static_cast<uint32_t>(doc.records.size());
  s.smallest = kSmallestInitial;
  s.largest = kLargestInitial;
  std::map<std::string, MergedWord, decltype(&KeyLess)> merged(&KeyLess);
  for (uint32_t r = 1; r <= s.records; ++r) {
    const std::vector<uint32_t>& words = doc.records[r - 1];
    std::map<uint32_t, uint32_t> frequency;
    for (uint32_t i = 0; i < words.size(); ++i) {
      const std::string& key = doc.vocabulary[words[i]];
      MergedWord& m = merged[key];
      m.key = key;
      ++m.occurrences;
      // In this mode the hits go in one by one, with positions counted from 1, and the record is
      // not split, so the postings and the expected list are the same.
      if (mode == WORD_MODE) {
        m.postings.push_back({r, i + 1});
        e.lists[key].push_back({r, i + 1});
      }
      ++frequency[words[i]];
    }
    float sum = 0;
    for (const auto& [word, f] : frequency) {
      const std::string& key = doc.vocabulary[word];
      // The norm is the root of the summed squares of ln(frequency + 1). A record with a single
      // word used once has the norm ln 2, about 0.693.
      const float term = std::log(static_cast<float>(f) + 1);
      sum += term * term;
      // The positions were added above; the loop goes on in this mode for the norm alone.
      if (mode == WORD_MODE) continue;
      const bool split = r % 97 == 0;
      std::vector<Posting>& postings = merged[key].postings;
      if (mode == RECORD_MODE) {
        postings.push_back({r, 1});
        if (split) postings.push_back({r, 1});
      } else if (split && f > 1) {
        // A frequency of 5 is handed over as 1 and 4, while the expected list holds 5. A frequency
        // of 1 stays whole, since its second part would be a weight of 0.
        postings.push_back({r, 1});
        postings.push_back({r, f - 1});
      } else {
        postings.push_back({r, f});
      }
      e.lists[key].push_back({r, mode == IDF_MODE ? f : 1});
    }
    const float norm = std::sqrt(sum);
    // An empty record is given the word count 1, because the encoder refuses 0.
    s.wordCounts.push_back(words.empty() ? 1 : static_cast<uint32_t>(words.size()));
    s.norms.push_back(norm);
    // The norm 0 of an empty record must not become the smallest, so it leaves both extremes
    // alone.
    if (norm != 0) s.smallest = std::min(s.smallest, norm), s.largest = std::max(s.largest, norm);
  }
  // The map yields the words in key order, the order in which the merged run lists them.
  for (auto& [key, word] : merged) s.words.push_back(word);
  return e;
}

std::string HeaderCopy(uint32_t mode, uint32_t fileLength) {
  std::string h;
  const uint32_t stamp = 7, created = 1700000000, modified = 1700000100;
  // Thirteen values of four bytes make 52 bytes per copy, with the stamp at both ends.
  for (uint32_t v : {stamp, 1u, 0u, 4204u, 0u, 4204u, 0u, fileLength, 1u, mode, created,
                     modified, stamp}) {
    PutBigEndian(h, v);
  }
  return h;
}

// An index file holding one segment: 4096 spaces, the magic, two header copies, the segment.
std::string IndexFile(uint32_t mode, const std::string& segment) {
  // The segment starts at 4204: 4096 spaces, 4 bytes of magic and two header copies of 52 bytes.
  // The header copies carry the same number, so a change of their size has to be made in both
  // places.
  const uint32_t length = static_cast<uint32_t>(4204 + segment.size());
  std::string file(4096, ' ');
  PutBigEndian(file, 0xD8BE8174u);
  file += HeaderCopy(mode, length) + HeaderCopy(mode, length) + segment;
  return file;
}

// Wraps the encoded segment into an index file, which the index checker must find free of
// violations, holding exactly the expected lists (and word counts); returns the segment.
std::string CheckIndexFile(const Expected& e) {
  const Built built = Encode(e.session);
  EXPECT_EQ(built.status, IX_OK);
  ScratchDir dir;
  const std::string path = dir.File("index.ix");
  WriteWholeFile(path, IndexFile(e.session.mode, built.segment));

  IndexCheck check(true);
  EXPECT_EQ(check.Run(path), CheckStatus::kClean);
  // Reports each violation as a failure of its own, so the log shows what the checker found and
  // not just that the status was wrong.
  for (const CheckFinding& violation : check.report().violations()) {
    ADD_FAILURE() << CheckReport::Line(violation);
  }
  EXPECT_EQ(check.segments(), 1u);
  EXPECT_EQ(check.terms(), e.lists.size());
  EXPECT_EQ(check.dump().keys().size(), e.lists.size());
  for (const auto& [key, list] : e.lists) {
    const auto found = check.dump().keys().find(key);
    if (found == check.dump().keys().end()) {
      ADD_FAILURE() << "no list of " << ShowKey(key);
      // Without this the code below would use the end iterator.
      continue;
    }
    EXPECT_EQ(found->second.size(), list.size()) << "list of " << ShowKey(key);
    // Stops at the shorter list; a difference in length was already reported above.
    for (size_t i = 0; i < std::min(list.size(), found->second.size()); ++i) {
      EXPECT_EQ(found->second[i], std::make_pair(list[i].record, list[i].value))
          << "list of " << ShowKey(key) << ", posting " << i;
    }
  }
  // A record-level index has no record table, so there are no word counts to compare.
  if (e.session.mode != RECORD_MODE) {
    EXPECT_EQ(check.dump().word_counts(), e.session.wordCounts);
  }
  return built.segment;
}

TEST_F(SegmentTest, IndexFilesOfEachModePassTheIndexChecker) {
  const Document doc = MakeDocument(2500, 11);
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    const Fields f = ReadFields(CheckIndexFile(Index(doc, mode)));
    EXPECT_GT(f.postingLength, 0u) << "some lists are long enough for the posting area";
    // More than one leaf page shows that the checker also saw a dictionary split over several
    // pages.
    EXPECT_GT(f.leaves, 1u);
  }
}

// A session that indexed no word still makes a valid segment: an empty dictionary and its
// records, whether the merged data is empty or absent.
TEST_F(SegmentTest, SessionWithoutWordsPassesTheIndexChecker) {
  for (uint32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    for (bool withoutMergedData : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (withoutMergedData ? " without merged data" : ""));
      Document doc;
      // Three records without words. The vocabulary can stay empty because Index looks up words
      // only for records that have them.
      doc.records.assign(3, {});
      // With norms of 0 throughout, smallest and largest keep their initial values, so this also
      // puts the pair from LevelsOfNorms through a whole build.
      Expected e = Index(doc, mode);
      e.session.withoutMergedData = withoutMergedData;
      const std::string segment = CheckIndexFile(e);
      const Fields f = ReadFields(segment);
      EXPECT_EQ(f.terms, 0u);
      EXPECT_EQ(f.leaves, 0u);
      EXPECT_EQ(BigEndian(segment, 30), 0xFFFFFFFFu) << "no root";
      EXPECT_EQ(f.records, 3u);
    }
  }
}

}  // namespace
}  // namespace tessel
