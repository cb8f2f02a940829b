// tessel index and tessel search against the engine's API and readwell's indexing: the same
// files, the same records and the same hits.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/engine_probe.h"
#include "cli/generated_text.h"
#include "cli/tessel_runner.h"
#include "index_text_file.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel::BreakMode;
using tessel::DocumentFilesFor;
using namespace tessel_test;

// One index layout, described twice: the names go to the tessel command line, while mode and
// break_mode go to IndexTextFile. Both halves of an entry must mean the same choice, or the
// comparison with readwell's indexing would set two different indexes side by side.
struct Layout {
  const char* mode_name;
  int32_t mode;
  const char* break_name;
  BreakMode break_mode;
};

// Four of the six possible pairs: word mode runs with both delimiters, record and idf with one
// each, so every mode and every delimiter is still covered.
const Layout kLayouts[] = {
    {"record", RECORD_MODE, "paragraph", BreakMode::PARAGRAPHS},
    {"word", WORD_MODE, "paragraph", BreakMode::PARAGRAPHS},
    {"idf", IDF_MODE, "rec", BreakMode::REC_DELIMITER},
    {"word", WORD_MODE, "rec", BreakMode::REC_DELIMITER},
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing parameter, in
// place of a dump of the struct's bytes.
void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.mode_name << " " << layout.break_name;
}

class CliIndexAndSearch : public ::testing::TestWithParam<Layout> {
 protected:
  // Writes a generated text as "Book.TXT" (the index files are lower-cased) and indexes it.
  std::string IndexGeneratedText(const Corpus& corpus) {
    const std::string text = dir_.File("Book.TXT");
    WriteWholeFile(text, TextOf(corpus, GetParam().break_mode));
    const TesselOutput run = RunTessel(
        {"index", text, "--mode", GetParam().mode_name, "--break", GetParam().break_name});
    // ASSERT_ macros need a function that returns void. This one returns the path, so a failed run
    // is only recorded here and the test goes on.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("records"), std::string::npos) << run.out;
    return text;
  }

  ScratchDir dir_;
};

TEST_P(CliIndexAndSearch, WritesTheDocumentFileSetWithOneRecordPerCorpusRecord) {
  const Corpus corpus = SmallCorpus(11, 80);
  const std::string text = IndexGeneratedText(corpus);
  for (const char* name : {"book.txt.ix", "book.txt.ptr", "book.txt.set"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_.File(name))) << name;
  }
  EXPECT_EQ(ProbeRecordCount(DocumentFilesFor(text).index), corpus.size());
  // The pointer file holds four bytes for each record and nothing else, so its size alone gives
  // the record count: 12 bytes mean three records.
  EXPECT_EQ(std::filesystem::file_size(dir_.File("book.txt.ptr")), 4 * corpus.size());
}

TEST_P(CliIndexAndSearch, SearchGivesTheEnginesHitsForEveryQuery) {
  const Corpus corpus = SmallCorpus(12, 120);
  const std::string text = IndexGeneratedText(corpus);
  const std::vector<std::string> queries = QueriesFor(corpus);
  // Two empty hit lists compare equal, so an index that finds nothing would pass every comparison
  // below. Counting the queries that do hit rules that out.
  size_t queries_with_hits = 0;
  for (const std::string& query : queries) {
    const ProbeResult expected = ProbeQuery(DocumentFilesFor(text).index, query);
    ASSERT_GE(expected.status, 0) << query;
    queries_with_hits += !expected.hits.empty();
    const CliSearch got = SearchThroughCli(text, query);
    // A failed or unparsed run ends the test here, before its results are compared as if they were
    // an answer.
    ASSERT_EQ(got.status, 0) << query << ": " << got.err;
    ASSERT_TRUE(got.parsed) << query;
    EXPECT_EQ(got.results, expected.hits) << query;
    EXPECT_EQ(got.hits, expected.hits.size()) << query;
  }
  // Only the absent word, and in a record-level index the proximity, may find nothing.
  EXPECT_GE(queries_with_hits, queries.size() - 2);
}

TEST_P(CliIndexAndSearch, LimitKeepsTheFirstRecordsAndCountKeepsOnlyTheTotals) {
  const Corpus corpus = SmallCorpus(13, 60);
  const std::string text = IndexGeneratedText(corpus);
  const std::string query = QueriesFor(corpus)[0];
  const CliSearch all = SearchThroughCli(text, query);
  const CliSearch two = SearchThroughCli(text, query, {"--limit", "2"});
  ASSERT_TRUE(all.parsed && two.parsed);
  // With two records or fewer the limit would cut nothing and the checks below would prove
  // nothing.
  ASSERT_GT(all.records, 2u);
  // The limit shortens the list of results but not the reported total.
  EXPECT_EQ(two.records, all.records);
  // One record can give several hits, and the limit counts records, so the distinct record numbers
  // are counted instead of the hits.
  std::set<uint32_t> records;
  for (const ProbeHit& hit : two.results) records.insert(std::get<0>(hit));
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(std::get<0>(two.results.front()), std::get<0>(all.results.front()));

  const TesselOutput count = RunTessel({"search", text, query, "--count"});
  EXPECT_EQ(count.status, 0);
  // The whole output is compared, so --count may print no results beside this line.
  EXPECT_EQ(count.out, std::to_string(all.hits) + " hits in " + std::to_string(all.records) +
                           " of " + std::to_string(corpus.size()) + " records\n");
}

// readwell's Open and Index Text File runs IndexTextFile; tessel must leave the very same
// files, so that each program opens what the other wrote.
TEST_P(CliIndexAndSearch, WritesWhatReadwellsIndexingWrites) {
  const Corpus corpus = SmallCorpus(14, 90);
  const std::string text = IndexGeneratedText(corpus);
  // The twin has the same bytes under another name, so each program writes its own set of files in
  // the one directory.
  const std::string twin = dir_.File("twin.txt");
  std::filesystem::copy_file(text, twin);
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  std::string message;
  tessel::IndexTextFile(manager, twin, GetParam().mode, GetParam().break_mode, &status, &message);
  ixDestroyIndexManager(manager, &status);
  // The indexing is judged by its message, because status has also been handed to the destroy call
  // by now.
  ASSERT_EQ(message, "");

  EXPECT_EQ(ReadWholeFile(DocumentFilesFor(twin).pointers),
            ReadWholeFile(DocumentFilesFor(text).pointers));
  // EXPECT_TRUE around == keeps GoogleTest from printing two whole binary indexes when they
  // differ.
  EXPECT_TRUE(TimelessIndexBytes(DocumentFilesFor(twin).index) ==
              TimelessIndexBytes(DocumentFilesFor(text).index));
}

// The count readwell shows comes from the pointer file, the one queries use from the index:
// both agree whichever program wrote the document, and tessel reads readwell's documents.
TEST_P(CliIndexAndSearch, RecordCountsAgreeWhicheverProgramIndexed) {
  const Corpus corpus = SmallCorpus(15, 70);
  const std::string by_tessel = IndexGeneratedText(corpus);
  const std::string by_readwell = dir_.File("readwell.txt");
  std::filesystem::copy_file(by_tessel, by_readwell);
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  tessel::IndexTextFile(manager, by_readwell, GetParam().mode, GetParam().break_mode, &status);
  ixDestroyIndexManager(manager, &status);
  ASSERT_GE(status, 0);

  for (const std::string& text : {by_tessel, by_readwell}) {
    const auto files = DocumentFilesFor(text);
    // The count is worked out from the file's size alone; the pointer file is not read.
    const uint32_t from_pointers =
        tessel::RecordCountOfPointerFile(std::filesystem::file_size(files.pointers));
    EXPECT_EQ(from_pointers, corpus.size()) << text;
    EXPECT_EQ(ProbeRecordCount(files.index), corpus.size()) << text;
    const TesselOutput info = RunTessel({"info", text});
    EXPECT_NE(info.out.find("total records " + std::to_string(corpus.size())), std::string::npos)
        << info.out;
    const std::string query = QueriesFor(corpus)[0];
    EXPECT_EQ(SearchThroughCli(text, query).results, ProbeQuery(files.index, query).hits);
  }
}

// The last argument names each instance, such as record_paragraph or idf_rec. GoogleTest takes
// only letters, digits and underscores here and needs the names to be unique, so a new layout must
// differ from the others in mode or break name.
INSTANTIATE_TEST_SUITE_P(Layouts, CliIndexAndSearch, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) {
                           return std::string(info.param.mode_name) + "_" +
                                  info.param.break_name;
                         });

}  // namespace
