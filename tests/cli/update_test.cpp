// tessel update: a grown text updated segment by segment searches exactly like the whole
// grown text indexed at once, and a text that changed or shrank is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/engine_probe.h"
#include "cli/generated_text.h"
#include "cli/tessel_runner.h"
#include "index_text_file.h"
#include "support/corpus.h"
#include "support/scratch_dir.h"

namespace {

using tessel::BreakMode;
using tessel::DocumentFilesFor;
using namespace tessel_test;

// One way to grow a text. break_name goes to the command line and break_mode to the text
// generator, so the two must name the same kind of break, or the records indexed would not be
// those generated.
struct Growth {
  const char* name;
  const char* mode;
  const char* break_name;
  BreakMode break_mode;
  std::vector<uint32_t> parts;  // records of the first indexing, then of each update
};

// A part of one record appears both as an update and as a first indexing, so single-record
// segments are covered on both sides of an update.
const Growth kGrowths[] = {
    {"record_paragraph", "record", "paragraph", BreakMode::PARAGRAPHS, {40, 25}},
    {"word_paragraph_three_updates", "word", "paragraph", BreakMode::PARAGRAPHS, {30, 10, 1, 20}},
    {"idf_rec", "idf", "rec", BreakMode::REC_DELIMITER, {50, 30}},
    {"word_rec", "word", "rec", BreakMode::REC_DELIMITER, {1, 45}},
};

// gtest finds this by its name and argument types and prints the case's name in failures instead
// of the struct's raw bytes.
void PrintTo(const Growth& growth, std::ostream* out) { *out << growth.name; }

Corpus Slice(const Corpus& corpus, size_t begin, size_t count) {
  return Corpus(corpus.begin() + begin, corpus.begin() + begin + count);
}

void Append(const std::string& file, const std::string& bytes) {
  WriteWholeFile(file, ReadWholeFile(file) + bytes);
}

class CliUpdate : public ::testing::TestWithParam<Growth> {
 protected:
  TesselOutput Index(const std::string& text) {
    return RunTessel({"index", text, "--mode", GetParam().mode, "--break", GetParam().break_name});
  }

  // Indexes the first part as "grown.txt", then appends each further part, starting with a
  // record separator, and updates; the whole text goes into "whole.txt" and is indexed once.
  Corpus Grow() {
    // One corpus covers all parts, so each part is a slice that goes on where the last ended:
    // parts {30, 10, 1, 20} give 61 records cut at 30, 40 and 41.
    uint32_t total = 0;
    for (uint32_t part : GetParam().parts) total += part;
    const Corpus corpus = SmallCorpus(21, total);
    const BreakMode mode = GetParam().break_mode;
    size_t done = GetParam().parts[0];
    WriteWholeFile(grown_, TextOf(Slice(corpus, 0, done), mode));
    EXPECT_EQ(Index(grown_).status, 0);
    for (size_t i = 1; i < GetParam().parts.size(); ++i) {
      const Corpus part = Slice(corpus, done, GetParam().parts[i]);
      Append(grown_, RecordSeparator(mode) + TextOf(part, mode));
      done += GetParam().parts[i];
      const TesselOutput run = RunTessel({"update", grown_});
      EXPECT_EQ(run.status, 0) << run.err;
    }
    // Copied byte for byte from the grown file, so that a difference between the two indexes can
    // come only from how they were built.
    WriteWholeFile(whole_, ReadWholeFile(grown_));
    EXPECT_EQ(Index(whole_).status, 0);
    return corpus;
  }

  // Compares the two indexes three ways: query results, the list of keys with their counts, and
  // each key searched as a query. The grown text is first searched through the program and the
  // whole one through the probe, so that part also checks the command line's results.
  void ExpectSameSearches(const Corpus& corpus) {
    const std::string grown_index = DocumentFilesFor(grown_).index;
    const std::string whole_index = DocumentFilesFor(whole_).index;
    EXPECT_EQ(ProbeRecordCount(grown_index), corpus.size());
    for (const std::string& query : QueriesFor(corpus)) {
      EXPECT_EQ(SearchThroughCli(grown_, query).results, ProbeQuery(whole_index, query).hits)
          << query;
    }
    const std::vector<ProbeKey> grown_keys = ProbeKeys(grown_index);
    const std::vector<ProbeKey> whole_keys = ProbeKeys(whole_index);
    // Fatal, because the loop below uses one index for both vectors.
    ASSERT_EQ(grown_keys.size(), whole_keys.size());
    for (size_t i = 0; i < grown_keys.size(); ++i) {
      EXPECT_EQ(grown_keys[i].key, whole_keys[i].key);
      EXPECT_EQ(grown_keys[i].records, whole_keys[i].records) << grown_keys[i].key;
      EXPECT_EQ(grown_keys[i].hits, whole_keys[i].hits) << grown_keys[i].key;
      const std::string& key = grown_keys[i].key;
      EXPECT_EQ(ProbeQuery(grown_index, key).hits, ProbeQuery(whole_index, key).hits) << key;
    }
  }

  // Declared before the two paths, which are initialised from it in member order.
  ScratchDir dir_;
  const std::string grown_ = dir_.File("grown.txt");
  const std::string whole_ = dir_.File("whole.txt");
};

TEST_P(CliUpdate, SearchesLikeTheWholeGrownTextIndexedAtOnce) {
  const Corpus corpus = Grow();
  EXPECT_EQ(ReadWholeFile(DocumentFilesFor(grown_).pointers),
            ReadWholeFile(DocumentFilesFor(whole_).pointers));
  ExpectSameSearches(corpus);
  std::string report;
  EXPECT_TRUE(IndexIsClean(DocumentFilesFor(grown_).index, &report)) << report;
  const TesselOutput info = RunTessel({"info", grown_});
  // Each part makes one segment, the first indexing included: {40, 25} must report 2.
  EXPECT_NE(info.out.find("segments    " + std::to_string(GetParam().parts.size())),
            std::string::npos)
      << info.out;
}

TEST_P(CliUpdate, OptimizingTheUpdatedIndexKeepsItsSearches) {
  const Corpus corpus = Grow();
  const TesselOutput run = RunTessel({"optimize", grown_});
  // Only this status code together with exit status 1 skips the test; another failure of optimize
  // still fails it below.
  if (run.status == 1 && run.err.find("(status -37)") != std::string::npos) {
    GTEST_SKIP() << "the engine cannot optimise yet: " << run.err;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("merged into 1"), std::string::npos) << run.out;
  ExpectSameSearches(corpus);
  std::string report;
  EXPECT_TRUE(IndexIsClean(DocumentFilesFor(grown_).index, &report)) << report;
}

// gtest builds the test names from these, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Growths, CliUpdate, ::testing::ValuesIn(kGrowths),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts each test from an indexed two-record text and keeps the index bytes, so that a refused
// update can be shown to have left the file alone.
class CliUpdateRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(text_, "First record.\r\n\r\nSecond record.");
    ASSERT_EQ(RunTessel({"index", text_}).status, 0);
    index_before_ = ReadWholeFile(DocumentFilesFor(text_).index);
  }
  // Refused with status 1, a message holding `why`, and the index left as it was.
  void ExpectRefused(const std::string& why) {
    const TesselOutput run = RunTessel({"update", text_});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(DocumentFilesFor(text_).index), index_before_);
  }

  ScratchDir dir_;
  const std::string text_ = dir_.File("log.txt");
  std::string index_before_;
};

TEST_F(CliUpdateRefusal, ATextThatShrank) {
  WriteWholeFile(text_, "First record.");
  ExpectRefused("shrank");
}

TEST_F(CliUpdateRefusal, ATextWhoseIndexedBytesChanged) {
  // The first 31 bytes hold two swapped letters and the text is longer than before, so its length
  // alone gives no reason to refuse; the old bytes themselves must be checked.
  WriteWholeFile(text_, "Frist record.\r\n\r\nSecond record. And more.");
  ExpectRefused("changed");
}

TEST_F(CliUpdateRefusal, ADocumentIndexedByReadwellWhichKeepsNoIndexedLength) {
  // Without its settings file the document has no recorded length to update from, and the message
  // must name the command that indexes it anew.
  std::filesystem::remove(DocumentFilesFor(text_).settings);
  Append(text_, "\r\n\r\nThird.");
  ExpectRefused("tessel index");
}

// The old end must lie between two tokens: a word or a delimiter it cut would be indexed as
// two pieces. A pointer file that lost entries would put the new records at wrong places.
TEST(CliUpdateCut, AnUpdateThatWouldSplitATokenOrMisplaceRecordsIsRefused) {
  struct Case {
    const char* name;
    const char* break_name;
    std::string indexed;
    std::string appended;
    bool pointers_short;
    int status;
    std::string message;
  };
  // Each case cuts the text at the end of indexed: <REC>one<RE plus C>two forms the second
  // delimiter only once joined, and \xc3 is the first of the two bytes of a UTF-8 letter.
  const Case cases[] = {
      {"inside a word", "paragraph", "First record.\r\n\r\nSecond rec", "ord.", false, 1,
       "inside a word"},
      {"inside a UTF-8 letter", "paragraph", "Caf\xc3", "\xa9 open", false, 1, "inside a word"},
      {"inside the delimiter", "rec", "<REC>one<RE", "C>two", false, 1,
       "inside the delimiter <REC>"},
      {"after a word", "paragraph", "First record.\r\n\r\nSecond record",
       "\r\n\r\nThird.", false, 0, ""},
      {"after a delimiter", "rec", "<REC>one<REC>", "two", false, 0, ""},
      {"two pointer entries short", "paragraph", "One.\r\n\r\nTwo.\r\n\r\nThree.",
       "\r\n\r\nFour.", true, 1, "the pointer file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string text = dir.File("log.txt");
    WriteWholeFile(text, c.indexed);
    ASSERT_EQ(RunTessel({"index", text, "--mode", "word", "--break", c.break_name}).status, 0);
    const tessel::DocumentFileSet files = DocumentFilesFor(text);
    if (c.pointers_short) {
      const std::string pointers = ReadWholeFile(files.pointers);
      // Shortened after indexing and before the update, so that only the update can notice it.
      WriteWholeFile(files.pointers, pointers.substr(0, pointers.size() - 8));
    }
    const std::string index_before = ReadWholeFile(files.index);
    Append(text, c.appended);
    const TesselOutput run = RunTessel({"update", text});
    EXPECT_EQ(run.status, c.status) << run.err;
    // An accepted update changes the index, so the checks of the message and of unchanged bytes
    // are for refusals only.
    if (c.status == 0) continue;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(files.index), index_before);
  }
}

TEST_F(CliUpdateRefusal, NothingNewIsNoFailure) {
  const TesselOutput run = RunTessel({"update", text_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("nothing new"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(DocumentFilesFor(text_).index), index_before_);
}

}  // namespace
