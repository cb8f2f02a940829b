// Whole indexing sessions, through the exported functions, checked against the independent
// format checker: every segment must decode to exactly the postings that were fed in.
#include "indexing/indexer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "api/file_header.h"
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
using tessel_test::Hit;
using tessel_test::IndexAnswers;
using tessel_test::ReadAnswers;
using tessel_test::IndexHolds;
using tessel_test::ReadWholeFile;
using tessel_test::IndexIsClean;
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

using Workers = IndexerT::Workers;

// Sessions started while one lives use the workers given.
class SessionWorkers {
 public:
  explicit SessionWorkers(Workers workers) { IndexerT::SetWorkersForTesting(workers); }
  ~SessionWorkers() { IndexerT::SetWorkersForTesting(Workers::kWhereTheyPay); }
  SessionWorkers(const SessionWorkers&) = delete;
  SessionWorkers& operator=(const SessionWorkers&) = delete;
};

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

// Forty runs are more than the reader's buffers merge in one step: merged at the session's
// end they take two passes; merged in groups while words are added, one pass is left.
TEST(IndexingSession, FortyRunsAreMergedInTwoPasses) {
  CorpusShape shape;
  shape.records = 32000;
  shape.vocabulary = 40000;
  shape.maxWordsPerRecord = 50;
  const Corpus corpus = GenerateCorpus(13, shape);
  for (int32_t mode : kModes) {
    SCOPED_TRACE(mode);
    uint32_t runs = 0;
    uint32_t passes = 0;
    {
      const SessionWorkers none(Workers::kNone);
      IndexStandalone(corpus, mode, 60000, &runs, &passes);
    }
    EXPECT_GE(runs, 40u);
    EXPECT_EQ(passes, 2u);
    IndexStandalone(corpus, mode, 60000, &runs, &passes);
    EXPECT_EQ(passes, 1u);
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

// A last pass split at any size still holds every word: one key only (the lower range is
// empty), empty records and the empty word, and runs that share no key.
TEST(IndexingSession, ASplitLastPassIndexesEveryWord) {
  CorpusShape shape;
  shape.records = 600;
  shape.vocabulary = 900;
  const Corpus cases[] = {{{"only", "only"}, {"only"}},
                          {{"", "a"}, {""}, {}},
                          {{"alpha", "beta"}, {"gamma"}, {"delta", "alpha"}},
                          GenerateCorpus(29, shape)};
  const SessionWorkers always(Workers::kAlways);
  for (const Corpus& corpus : cases) {
    SCOPED_TRACE(corpus.size());
    BuildOptions options;
    options.bufferBytes = 300;
    ExpectRoundTripInEveryMode(corpus, options);
    ExpectRoundTripInEveryMode(corpus, BuildOptions());
  }
}

// Where runs are cut and how they are merged and encoded change no byte of the index: the same
// text indexed with tiny buffers (hundreds of runs, several levels of groups merged while
// words are added, records cut by run writes), with the reader's buffers and with buffers
// large enough for the widest runs, with or without workers, with the last pass split in two
// key ranges or not, gives the same segment bytes; only the file header, whose stamps differ,
// is left out. One record has more distinct words than
// even the reader's buffers can keep across a run write.
TEST(IndexingSession, BufferSizesChangeNoByteAfterTheHeader) {
  CorpusShape shape;
  shape.records = 4000;
  shape.vocabulary = 6000;
  shape.maxWordsPerRecord = 120;
  shape.repeatShare = 0.2;
  Corpus corpus = GenerateCorpus(23, shape);
  std::vector<std::string>& wide = corpus[1234];
  for (int i = 0; i < 3000; ++i) wide.push_back("wide" + std::to_string(i * 7 % 2000));
  for (int32_t mode : kModes) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    std::string reference;
    struct Build {
      uint32_t bufferBytes;
      Workers workers;
    };
    const Build builds[] = {{60000, Workers::kWhereTheyPay}, {5000, Workers::kWhereTheyPay},
                            {800000, Workers::kWhereTheyPay}, {300, Workers::kWhereTheyPay},
                            {5000, Workers::kNone},           {60000, Workers::kNone},
                            {800000, Workers::kAlways},       {300, Workers::kAlways}};
    for (const Build& build : builds) {
      SCOPED_TRACE(build.bufferBytes);
      SCOPED_TRACE(static_cast<int>(build.workers));
      const std::string path = dir.File("doc" + std::to_string(build.bufferBytes) + "-" +
                                        std::to_string(static_cast<int>(build.workers)) + ".ix");
      BuildOptions options;
      options.mode = mode;
      options.bufferBytes = build.bufferBytes;
      const SessionWorkers workers(build.workers);
      ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
      std::string report;
      EXPECT_TRUE(IndexIsClean(path, &report)) << report;
      const std::string segments = ReadWholeFile(path).substr(kFirstSegmentOffset);
      if (reference.empty()) {
        reference = segments;
      } else {
        EXPECT_TRUE(segments == reference) << "segments differ";
      }
    }
  }
}

// A word indexed with ixIndexWordSpecial marks the run, not the open record: when it is new
// to the run its one posting names the run's first record (the record open when the run
// began) at word position 1; when the run already holds it, nothing changes. Only bit 0 of
// the flag counts. Buffers of 277 bytes, room for one node of the longest word in the word
// area and none in the posting area, cut a run after every new word, so the marks name
// the records where those runs began; with the reader's buffers everything is one run.
TEST(IndexingSession, SpecialWordsNameTheFirstRecordOfTheirRun) {
  struct Step {
    const char* word;
    int32_t special;  // -1 closes the record first
  };
  const Step steps[] = {{"a", 0},     {"", -1},      {"", -1},    {"mark", 1}, {"a", 1},
                        {"", -1},     {"late", 3},   {"mark", 1}, {"", -1},    {"plain", 2}};
  struct Case {
    uint32_t bufferBytes;
    std::vector<Hit> mark, late, a;
  };
  const Case cases[] = {{60000, {{1, 1, 1}}, {{1, 1, 1}}, {{1, 1, 1}}},
                        {277, {{1, 1, 1}, {4, 1, 1}}, {{3, 1, 1}}, {{1, 1, 1}, {3, 1, 1}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferBytes);
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    {
      int32_t status = 0;
      void* manager = ixCreateIndexManager(&status);
      ixCreateIndex(manager, path.c_str(), WORD_MODE, &status);
      ixOpenIndex(manager, path.c_str(), &status);
      std::vector<uint8_t> b1(c.bufferBytes), b2(c.bufferBytes), b3(c.bufferBytes);
      const auto size = static_cast<int32_t>(c.bufferBytes);
      void* session = ixStartIndexingSession(manager, b1.data(), size, b2.data(), size,
                                             b3.data(), size, &status);
      ASSERT_EQ(status, IX_OK);
      WordKey key{};
      for (const Step& step : steps) {
        if (step.special < 0) {
          ixIncrementRecord(session, &key, &status);
          continue;
        }
        key.length = static_cast<uint8_t>(std::strlen(step.word));
        std::memcpy(key.characters, step.word, key.length);
        ixIndexWordSpecial(session, &key, step.special, 0, &status);
        ASSERT_EQ(status, IX_OK);
      }
      ixEndIndexingSession(manager, session, &key, &status);
      ASSERT_EQ(status, IX_OK);
      ixCloseIndex(manager, &status);
      ixDestroyIndexManager(manager, &status);
    }
    const IndexAnswers answers = ReadAnswers(path);
    ASSERT_EQ(answers.status, IX_OK);
    EXPECT_EQ(answers.records, 5u);
    EXPECT_EQ(answers.keys.at("mark").list, c.mark);
    EXPECT_EQ(answers.keys.at("late").list, c.late);
    EXPECT_EQ(answers.keys.at("a").list, c.a);
    // Flag 2 has bit 0 clear: an ordinary word of record 5.
    EXPECT_EQ(answers.keys.at("plain").list, (std::vector<Hit>{{5, 1, 1}}));
  }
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
  EXPECT_TRUE(IndexIsClean(path, &output)) << output;
}

}  // namespace
}  // namespace tessel
