// Tests of the index checker: small indexes of each mode built through the exported
// functions, each damaged in one planted way, must be reported with the violation that fault
// gives (or, for a torn header copy, with a note), and the undamaged ones must be clean.
#include "index_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index_file_layout.h"
#include "support/corpus.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::ScratchDir;

// A few hundred records over a vocabulary large enough for two leaf pages, with lists long
// enough for the posting area.
tessel_test::Corpus Fixture() {
  tessel_test::CorpusShape shape;
  shape.records = 1500;
  shape.vocabulary = 2500;
  shape.maxWordsPerRecord = 30;
  return tessel_test::GenerateCorpus(5, shape);
}

// Reads codes of an index file's bits, to find the field a fault is planted in.
class BitCursor {
 public:
  BitCursor(const std::string& bytes, uint64_t byte) : bytes_(bytes), bit_(byte * 8) {}
  uint32_t Bit() {
    const uint32_t b = (static_cast<uint8_t>(bytes_[bit_ / 8]) >> (7 - bit_ % 8)) & 1;
    ++bit_;
    return b;
  }
  uint32_t Gamma() {
    int zeros = 0;
    while (Bit() == 0) ++zeros;
    uint32_t v = 1;
    while (zeros-- > 0) v = v << 1 | Bit();
    return v;
  }
  // Reads a delta code; its last bit's position goes to *last_bit.
  uint32_t Delta(uint64_t* last_bit) {
    const uint32_t length = Gamma();
    uint32_t v = 1;
    for (uint32_t i = 1; i < length; ++i) v = v << 1 | Bit();
    *last_bit = bit_ - 1;
    return v;
  }
  uint64_t bit() const { return bit_; }

 private:
  const std::string& bytes_;
  uint64_t bit_;
};

void FlipBit(std::string* bytes, uint64_t bit) {
  (*bytes)[bit / 8] = static_cast<char>((*bytes)[bit / 8] ^ (0x80 >> (bit % 8)));
}

void PutU32(std::string* bytes, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

uint32_t U32(const std::string& bytes, uint64_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

// The first (only) segment's header and where its parts lie in the file.
struct Places {
  SegmentHeader segment;
  uint64_t pages = 0;        // page 0
  uint64_t posting_area = 0;
  uint64_t record_table = 0;
};

Places PlacesOf(const std::string& bytes) {
  Places p;
  p.segment = DecodeSegmentHeader(reinterpret_cast<const uint8_t*>(bytes.data()) + kSegmentsStart,
                                  kSegmentsStart);
  p.pages = kSegmentsStart + kSegmentHeaderBytes;
  p.posting_area = kSegmentsStart + p.segment.posting_offset;
  p.record_table = kSegmentsStart + p.segment.record_table_offset;
  return p;
}

// Flips the last bit of the delta code of the first group's skip length in the first list of
// the posting area: a full group's skip changes by one.
void SkipOffByOne(std::string* bytes) {
  BitCursor in(*bytes, PlacesOf(*bytes).posting_area);
  ASSERT_EQ(in.Bit(), 1u) << "the first list opens with a full group";
  uint64_t last = 0;
  ASSERT_GE(in.Delta(&last), 2u);
  FlipBit(bytes, last);
}

// Flips the top bit of the first record's norm level in the record table.
void LevelOffItsNorm(std::string* bytes) {
  BitCursor in(*bytes, PlacesOf(*bytes).record_table);
  ASSERT_EQ(in.Gamma(), 1u);
  ASSERT_EQ(in.Gamma(), 15u);
  ASSERT_EQ(in.Gamma(), 3u);
  uint64_t last = 0;
  in.Delta(&last);
  in.Gamma();
  FlipBit(bytes, in.bit());
}

// The first key of leaf page 1 gets a first byte below every key of leaf page 0.
void KeyOutOfOrderAcrossLeaves(std::string* bytes) {
  const Places p = PlacesOf(*bytes);
  ASSERT_GE(p.segment.leaves, 2u);
  const uint64_t first_key = p.pages + p.segment.page_size + 2;
  (*bytes)[first_key] = '\x01';
}

void WrongCountTable(std::string* bytes) {
  const Places p = PlacesOf(*bytes);
  const uint64_t count = p.pages + p.segment.counts_offset + 1;
  (*bytes)[count] = static_cast<char>((*bytes)[count] + 1);
}

// The segment counts one record more than its record table holds.
void RecordTableOneShort(std::string* bytes) {
  PutU32(bytes, kSegmentsStart + 112, PlacesOf(*bytes).segment.records + 1);
}

void SegmentLengthPastTheEnd(std::string* bytes) {
  PutU32(bytes, kSegmentsStart + 142, static_cast<uint32_t>(bytes->size()));
}

void FlipPostingBit(std::string* bytes) {
  const Places p = PlacesOf(*bytes);
  FlipBit(bytes, (p.posting_area + p.segment.posting_bytes / 2) * 8 + 3);
}

void TearHeaderCopy(std::string* bytes, uint64_t copy) {
  const uint64_t closing = kHeaderCopyOffset + copy * kFileHeaderBytes + 48;
  PutU32(bytes, closing, U32(*bytes, closing) + 1);
}

struct Fault {
  const char* name;
  void (*plant)(std::string*);
  bool per_record;          // only where a record table exists
  CheckStatus status;
  const char* kind;         // of the violation expected, or "" for none
  const char* where;        // part of its place
  const char* note;         // part of a note expected, or ""
};

const Fault kFaults[] = {
    {"flipped posting bit", FlipPostingBit, false, CheckStatus::kViolations, "", " key ", ""},
    {"skip off by one", SkipOffByOne, false, CheckStatus::kViolations, "skip", " key ", ""},
    {"key out of order across leaves", KeyOutOfOrderAcrossLeaves, false,
     CheckStatus::kViolations, "key-order", "leaf page 1", ""},
    {"wrong count table", WrongCountTable, false, CheckStatus::kViolations, "count-table",
     "leaf page 0", ""},
    {"record table one entry short", RecordTableOneShort, true, CheckStatus::kViolations,
     "record-table-entries", "segment 1", ""},
    {"level off its norm", LevelOffItsNorm, true, CheckStatus::kViolations, "record-level",
     "segment 1", ""},
    {"segment length past the end", SegmentLengthPastTheEnd, false, CheckStatus::kViolations,
     "segment-length", "segment 1", ""},
    {"copy 1 torn", [](std::string* b) { TearHeaderCopy(b, 0); }, false, CheckStatus::kClean, "",
     "", "copy 2 is the valid one"},
    {"both copies torn",
     [](std::string* b) {
       TearHeaderCopy(b, 0);
       TearHeaderCopy(b, 1);
     },
     false, CheckStatus::kViolations, "file-header", "file header", ""},
    {"truncated inside the segment", [](std::string* b) { b->resize(b->size() - 100); }, false,
     CheckStatus::kViolations, "segment-length", "segment 1", ""},
    {"truncated inside the header", [](std::string* b) { b->resize(4150); }, false,
     CheckStatus::kUnreadable, "", "", ""},
};

std::string Findings(const IndexCheck& check) {
  std::string all = check.unreadable();
  for (const CheckFinding& f : check.report().violations()) {
    all += "\n" + f.kind + ": " + CheckReport::Line(f);
  }
  for (const CheckFinding& f : check.report().notes()) all += "\nnote: " + CheckReport::Line(f);
  return all;
}

bool HasViolation(const IndexCheck& check, const Fault& fault) {
  for (const CheckFinding& f : check.report().violations()) {
    if (f.kind.find(fault.kind) != std::string::npos &&
        f.where.find(fault.where) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool HasNote(const IndexCheck& check, const std::string& text) {
  for (const CheckFinding& f : check.report().notes()) {
    if (f.message.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(IndexCheck, ReportsEachPlantedFaultInEveryMode) {
  const tessel_test::Corpus corpus = Fixture();
  ScratchDir dir;
  for (int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.File("fixture.ix");
    tessel_test::BuildOptions options;
    options.mode = mode;
    ASSERT_EQ(tessel_test::BuildIndex(path, corpus, options), IX_OK);
    const std::string intact = tessel_test::ReadWholeFile(path);
    {
      IndexCheck check;
      ASSERT_EQ(check.Run(path), CheckStatus::kClean) << Findings(check);
    }
    for (const Fault& fault : kFaults) {
      if (fault.per_record && mode == RECORD_MODE) continue;
      SCOPED_TRACE(fault.name);
      std::string damaged = intact;
      fault.plant(&damaged);
      tessel_test::WriteWholeFile(path, damaged);
      IndexCheck check;
      EXPECT_EQ(check.Run(path), fault.status) << Findings(check);
      if (fault.status == CheckStatus::kViolations) {
        EXPECT_TRUE(HasViolation(check, fault)) << Findings(check);
      }
      if (*fault.note != 0) {
        EXPECT_TRUE(HasNote(check, fault.note)) << Findings(check);
      }
    }
  }
}

// Indexes records of words, the words marked '*' through ixIndexWordSpecial; 1/0.
bool IndexWithSpecialWords(const std::string& path, int32_t mode,
                           const std::vector<std::vector<std::string>>& records) {
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixCreateIndex(manager, path.c_str(), mode, &status);
  ixOpenIndex(manager, path.c_str(), &status);
  std::vector<unsigned char> buffers(3 * 60000);
  void* session = ixStartIndexingSession(manager, buffers.data(), 60000, buffers.data() + 60000,
                                         60000, buffers.data() + 120000, 60000, &status);
  WordKey key{};
  for (size_t r = 0; r < records.size() && status == IX_OK; ++r) {
    if (r > 0) ixIncrementRecord(session, &key, &status);
    for (const std::string& word : records[r]) {
      const bool special = word[0] == '*';
      const std::string bytes = special ? word.substr(1) : word;
      key.length = static_cast<uint8_t>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), key.characters);
      if (special) {
        ixIndexWordSpecial(session, &key, 1, 0, &status);
      } else {
        ixIndexWord(session, &key, &status);
      }
    }
  }
  ixEndIndexingSession(manager, session, &key, &status);
  int32_t ignored;
  ixCloseIndex(manager, &ignored);
  ixDestroyIndexManager(manager, &ignored);
  return status == IX_OK;
}

// A word indexed as special counts in its record's word count and norm, but its posting
// names the first record of its run: the records it leaves unaccounted for are noted, not
// reported as violations.
TEST(IndexCheck, WordsIndexedAsSpecialAreNotViolations) {
  const std::vector<std::vector<std::string>> marked = {
      {"alpha", "beta"}, {"gamma", "*delta", "gamma"}, {"*alpha", "beta", "*epsilon"}};
  ScratchDir dir;
  for (int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.File("special.ix");
    ASSERT_TRUE(IndexWithSpecialWords(path, mode, marked));
    IndexCheck check;
    EXPECT_EQ(check.Run(path), CheckStatus::kClean) << Findings(check);
    if (mode != RECORD_MODE) {
      EXPECT_TRUE(HasNote(check, "words indexed as special")) << Findings(check);
    }
  }
}

TEST(IndexCheck, TellsUnreadableFilesFromDamagedIndexes) {
  ScratchDir dir;
  tessel_test::WriteWholeFile(dir.File("short.ix"), std::string(100, ' '));
  tessel_test::WriteWholeFile(dir.File("text.ix"), std::string(5000, 'a'));
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {{dir.File("missing.ix"), "cannot open"},
                        {dir.File("short.ix"), "too short"},
                        {dir.File("text.ix"), "not an index file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    IndexCheck check;
    EXPECT_EQ(check.Run(c.path), CheckStatus::kUnreadable);
    EXPECT_NE(check.unreadable().find(c.why), std::string::npos) << check.unreadable();
  }
}

}  // namespace
}  // namespace tessel
