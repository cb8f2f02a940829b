// Whole indexing sessions, through the exported functions, checked against the independent
// format checker: every segment must decode to exactly the postings that were fed in.
#include "indexing/indexer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/corpus.h"
#include "support/index_answers.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::CorpusShape;
using tessel_test::GenerateCorpus;
using tessel_test::IndexHolds;
using tessel_test::ReadWholeFile;
using tessel_test::RunIxcheck;
using tessel_test::ScratchDir;

constexpr int32_t kModes[] = {RECORD_MODE, WORD_MODE, IDF_MODE};

void ExpectIndexHolds(const std::string& path, const Corpus& corpus, int32_t mode) {
  std::string report;
  EXPECT_TRUE(IndexHolds(path, corpus, mode, &report)) << report;
}

// Indexes corpus into a fresh index in each mode and checks what the index holds.
void ExpectRoundTripInEveryMode(const Corpus& corpus, BuildOptions options) {
  for (int32_t mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode << ", sessions " << options.sessions);
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    options.mode = mode;
    ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
    ExpectIndexHolds(path, corpus, mode);
  }
}

TEST(IndexingSession, SegmentsHoldExactlyWhatWasFed) {
  CorpusShape shape;
  shape.records = 3000;
  const Corpus corpus = GenerateCorpus(7, shape);
  for (uint32_t sessions : {1u, 3u}) {
    BuildOptions options;
    options.sessions = sessions;
    ExpectRoundTripInEveryMode(corpus, options);
  }
}

TEST(IndexingSession, MoreThan65535RecordsInOneSession) {
  CorpusShape shape;
  shape.records = 70000;
  shape.vocabulary = 3000;
  shape.maxWordsPerRecord = 3;
  BuildOptions options;
  options.bufferBytes = 400000;
  ExpectRoundTripInEveryMode(GenerateCorpus(11, shape), options);
}

// Drives a session directly, to read the figures the exported functions do not show.
void IndexStandalone(const Corpus& corpus, int32_t mode, uint32_t bufferBytes,
                     uint32_t* runs, uint32_t* passes) {
  std::vector<uint8_t> b1(bufferBytes), b2(bufferBytes), b3(bufferBytes);
  const int32_t size = static_cast<int32_t>(bufferBytes);
  IndexerT session;
  ASSERT_EQ(session.Initialise(mode, b1.data(), size, b2.data(), size, b3.data(), size), IX_OK);
  WordKey key{};
  for (size_t r = 0; r < corpus.size(); ++r) {
    if (r != 0) {
      ASSERT_EQ(session.IncrementRecord(key), IX_OK);
    }
    for (const std::string& word : corpus[r]) {
      std::memcpy(key.characters, word.data(), word.size());
      key.length = static_cast<uint8_t>(word.size());
      ASSERT_EQ(session.IndexWord(key, 0), IX_OK);
    }
  }
  ASSERT_EQ(session.Finish(key), IX_OK);
  *runs = session.RunsWritten();
  *passes = session.MergePasses();
}

TEST(IndexingSession, FortyRunsAreMergedInTwoPasses) {
  CorpusShape shape;
  shape.records = 24000;
  shape.vocabulary = 40000;
  shape.maxWordsPerRecord = 50;
  const Corpus corpus = GenerateCorpus(13, shape);
  for (int32_t mode : kModes) {
    SCOPED_TRACE(mode);
    uint32_t runs = 0;
    uint32_t passes = 0;
    IndexStandalone(corpus, mode, 60000, &runs, &passes);
    EXPECT_GE(runs, 40u);
    EXPECT_EQ(passes, 2u);
  }
  ExpectRoundTripInEveryMode(corpus, BuildOptions());
}

uint32_t BigEndianAt(const std::string& bytes, size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TEST(IndexingSession, ASecondSessionAppendsASecondSegment) {
  CorpusShape shape;
  shape.records = 500;
  const Corpus corpus = GenerateCorpus(17, shape);
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  BuildOptions options;
  options.mode = WORD_MODE;
  options.sessions = 2;
  ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);

  const std::string bytes = ReadWholeFile(path);
  for (size_t copy : {4100u, 4152u}) {
    EXPECT_EQ(BigEndianAt(bytes, copy + 4), 2u);      // segments
    EXPECT_EQ(BigEndianAt(bytes, copy + 12), 4204u);  // first segment
    const uint32_t last = BigEndianAt(bytes, copy + 20);
    EXPECT_GT(last, 4204u);
    EXPECT_EQ(BigEndianAt(bytes, last), 0x8547B089u);  // a segment starts there
    EXPECT_EQ(BigEndianAt(bytes, copy + 28), bytes.size());  // end of data
    EXPECT_EQ(BigEndianAt(bytes, copy + 32), 1u);            // state: holds data
  }
  ExpectIndexHolds(path, corpus, WORD_MODE);
}

TEST(IndexingSession, EmptyRecordsAreCountedEverywhere) {
  struct Case {
    const char* name;
    Corpus corpus;
  };
  const Case cases[] = {
      {"no word at all", {{}}},
      {"three empty records", {{}, {}, {}}},
      {"ends with an empty record", {{"alpha", "beta"}, {"beta"}, {}}},
      {"starts with an empty record", {{}, {"gamma"}}},
      {"the empty word", {{"", "a"}, {""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRoundTripInEveryMode(c.corpus, BuildOptions());
  }
}

TEST(IndexingSession, NoCountWrapsPast65535) {
  const Corpus corpus = {Corpus::value_type(100000, "again"), {"again", "other"}};
  ExpectRoundTripInEveryMode(corpus, BuildOptions());
}

// Buffers so small that single words fill the table exercise the word that is stored and
// answers full at once: it must be indexed once, and the words after it keep their places.
TEST(IndexingSession, WordsThatFillTheTableAreIndexedOnce) {
  CorpusShape shape;
  shape.records = 300;
  shape.vocabulary = 400;
  BuildOptions options;
  options.bufferBytes = 300;
  ExpectRoundTripInEveryMode(GenerateCorpus(19, shape), options);
}

std::string ReadHeaderArea(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(4204, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes.substr(4096);
}

void PutBigEndian(std::string* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The end of data is moved to just below 4 GiB in a sparse file: the next segment cannot be
// appended, and the index keeps the header it had and answers as it did, in the manager that
// was refused and after opening it again.
TEST(IndexingSession, ASegmentThatWouldReachFourGiBIsRefused) {
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  BuildOptions options;
  ASSERT_EQ(BuildIndex(path, {{"first", "words"}}, options), IX_OK);
  const tessel_test::IndexAnswers committed = tessel_test::ReadAnswers(path);
  ASSERT_EQ(committed.keys.size(), 2u);
  constexpr uint32_t kNearEnd = 0xFFFFFF00u;
  std::string bytes = ReadWholeFile(path);
  for (size_t copy : {4100u, 4152u}) PutBigEndian(&bytes, copy + 28, kNearEnd);
  tessel_test::WriteWholeFile(path, bytes);
  std::filesystem::resize_file(path, kNearEnd);
  const std::string header = ReadHeaderArea(path);

  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixOpenIndex(manager, path.c_str(), &status);
  void* session = ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
  ASSERT_EQ(status, IX_OK);
  WordKey key{};
  for (int i = 0; i < 300; ++i) {
    key.length = static_cast<uint8_t>(1 + i % 200);
    std::memset(key.characters, 'a' + i % 26, key.length);
    ixIndexWord(session, &key, &status);
  }
  ixEndIndexingSession(manager, session, &key, &status);
  EXPECT_EQ(status, IX_ERR_WRITE);
  ixStartRetrievalSession(manager, &status);
  ASSERT_EQ(status, IX_OK);
  EXPECT_EQ(tessel_test::AnswersOf(manager), committed);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
  EXPECT_EQ(std::filesystem::file_size(path), kNearEnd);
  const std::string after = ReadHeaderArea(path);
  EXPECT_EQ(after.substr(4 + 4, 28), header.substr(4 + 4, 28));  // segment fields of copy 1
  EXPECT_EQ(after.substr(4 + 32, 4), header.substr(4 + 32, 4));  // state: holds data again
  EXPECT_EQ(tessel_test::ReadAnswers(path), committed);
}

// An index file may grow to 4 GiB - 1 bytes: a segment that makes it exactly that long is
// appended and found, one a byte longer is refused and the index answers as before.
TEST(IndexingSession, TheLastSegmentMayEndOneByteBelowFourGiB) {
  ScratchDir dir;
  const std::string committedPath = dir.File("committed.ix");
  const std::string appendedPath = dir.File("appended.ix");
  BuildOptions options;
  ASSERT_EQ(BuildIndex(committedPath, {{"first", "words"}}, options), IX_OK);
  std::filesystem::copy_file(committedPath, appendedPath);
  const Corpus later = {{"second", "words"}};
  ASSERT_EQ(tessel_test::AppendRecords(appendedPath, later, 0, 1), IX_OK);
  const uint32_t segment = static_cast<uint32_t>(std::filesystem::file_size(appendedPath) -
                                                 std::filesystem::file_size(committedPath));
  const tessel_test::IndexAnswers committed = tessel_test::ReadAnswers(committedPath);

  struct Case {
    uint64_t segmentEnd;
    int32_t status;
    uint32_t records;
  };
  for (const Case& c : {Case{0xFFFFFFFFu, IX_OK, 2}, Case{0x100000000u, IX_ERR_WRITE, 1}}) {
    SCOPED_TRACE(testing::Message() << "segment ending at " << c.segmentEnd);
    const std::string path = dir.File("doc.ix");
    const uint32_t endOfData = static_cast<uint32_t>(c.segmentEnd - segment);
    std::string bytes = ReadWholeFile(committedPath);
    for (size_t copy : {4100u, 4152u}) PutBigEndian(&bytes, copy + 28, endOfData);
    tessel_test::WriteWholeFile(path, bytes);
    std::filesystem::resize_file(path, endOfData);
    EXPECT_EQ(tessel_test::AppendRecords(path, later, 0, 1), c.status);
    const tessel_test::IndexAnswers answers = tessel_test::ReadAnswers(path);
    ASSERT_EQ(answers.status, IX_OK);
    EXPECT_EQ(answers.records, c.records);
    EXPECT_EQ(answers.keys.count("second"), c.records - 1);
    EXPECT_EQ(answers.keys.at("first"), committed.keys.at("first"));
    EXPECT_EQ(std::filesystem::file_size(path), c.status == IX_OK ? c.segmentEnd : endOfData);
    std::filesystem::remove(path);
  }
}

TEST(IndexingSession, NoTemporaryFileIsLeftBehind) {
  ScratchDir temporaries;
  setenv("TMPDIR", temporaries.path().c_str(), 1);
  {
    CorpusShape shape;
    shape.records = 2000;
    const Corpus corpus = GenerateCorpus(23, shape);
    ScratchDir dir;
    BuildOptions options;
    options.mode = IDF_MODE;
    options.bufferBytes = 20000;
    options.sessions = 2;
    ASSERT_EQ(BuildIndex(dir.File("doc.ix"), corpus, options), IX_OK);

    // A session abandoned halfway leaves nothing either.
    int32_t status = 0;
    void* manager = ixCreateIndexManager(&status);
    ixOpenIndex(manager, dir.File("doc.ix").c_str(), &status);
    void* session =
        ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
    ASSERT_EQ(status, IX_OK);
    WordKey key{};
    key.length = 4;
    std::memcpy(key.characters, "word", 4);
    ixIndexWord(session, &key, &status);
    ixCloseIndex(manager, &status);
    ixDestroyIndexManager(manager, &status);
  }
  unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(temporaries.path()));
}

TEST(IndexingSession, SessionHandlesAreChecked) {
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  int32_t status = 0;
  void* manager = ixCreateIndexManager(&status);
  ixCreateIndex(manager, path.c_str(), RECORD_MODE, &status);
  ixOpenIndex(manager, path.c_str(), &status);
  WordKey key{};
  uint32_t foreign[16] = {};
  ixIndexWord(nullptr, &key, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixIndexWord(foreign, &key, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEXING);
  ixEndIndexingSession(manager, foreign, &key, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEXING);

  void* session = ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
  ASSERT_EQ(status, IX_OK);
  ixStartIndexingSession(manager, nullptr, 0, nullptr, 0, nullptr, 0, &status);
  EXPECT_EQ(status, IX_ERR_INDEX_LOCKED);
  ixIndexWord(session, nullptr, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);
  ixEndIndexingSession(manager, session, &key, &status);
  EXPECT_EQ(status, IX_OK);
  ixEndIndexingSession(manager, session, &key, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEXING);
  ixCloseIndex(manager, &status);
  ixDestroyIndexManager(manager, &status);
  std::string output;
  EXPECT_EQ(RunIxcheck("verify", path, &output), 0) << output;
}

}  // namespace
}  // namespace tessel
