// Optimising indexes through the exported functions: a merged index answers exactly as its
// segments did, in every mode and at every segment count; records of later segments follow
// those of earlier ones and counts of a key add up; what is refused; failures that leave the
// index as last committed; and a crash at every write, after which the index answers as
// before or as after the merge.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/file_header.h"
#include "retrieval/segment_header.h"
#include "storage/file_class.h"
#include "support/corpus.h"
#include "support/index_answers.h"
#include "support/open_index.h"
#include "support/scratch_dir.h"
#include "support/without_root.h"
#include "tessel32.h"

namespace {

using tessel::FileClassT;
using tessel::FileHeaderT;
using tessel::SegmentHeaderT;
using tessel_test::AnswersOf;
using tessel_test::AppendRecords;
using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::CorpusShape;
using tessel_test::GenerateCorpus;
using tessel_test::Hit;
using tessel_test::IndexAnswers;
using tessel_test::IndexHolds;
using tessel_test::KeyAnswer;
using tessel_test::OpenIndex;
using tessel_test::ReadAnswers;
using tessel_test::ReadWholeFile;
using tessel_test::Record;
using tessel_test::IndexIsClean;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

constexpr int32_t kModes[] = {RECORD_MODE, WORD_MODE, IDF_MODE};

int32_t Optimise(const std::string& path, int32_t count) {
  OpenIndex index(path);
  if (index.status() != IX_OK) return index.status();
  int32_t status;
  ixOptomizeIndex(index.manager(), count, &status);
  return status;
}

void SetWord(WordKey* key, const std::string& word) {
  std::memset(key, 0, sizeof *key);
  std::memcpy(key->characters, word.data(), word.size());
  key->length = static_cast<uint8_t>(word.size());
}

// The header copy the engine trusts.
FileHeaderT ReadHeader(const std::string& path) {
  FileClassT file(path.c_str());
  FileHeaderT copy1, copy2;
  if (!file.Open(FileClassT::kOpenExisting) || !file.Seek(tessel::kHeaderOffset + 4) ||
      !copy1.Read(&file) || !copy2.Read(&file)) {
    ADD_FAILURE() << "cannot read the header of " << path;
  }
  return copy1.IsComplete() ? copy1 : copy2;
}

SegmentHeaderT ReadSegmentHeader(const std::string& path, uint32_t offset) {
  FileClassT file(path.c_str());
  SegmentHeaderT header;
  if (!file.Open(FileClassT::kOpenExisting) || !file.Seek(offset) || header.Read(&file) != 0) {
    ADD_FAILURE() << "cannot read the segment at " << offset << " of " << path;
  }
  return header;
}

// Offsets of the segments, walked from the first by their lengths.
std::vector<uint32_t> SegmentOffsets(const std::string& path) {
  const FileHeaderT header = ReadHeader(path);
  std::vector<uint32_t> offsets;
  uint32_t offset = header.firstSegment;
  for (uint32_t i = 0; i < header.segmentCount; ++i) {
    offsets.push_back(offset);
    offset += ReadSegmentHeader(path, offset).segmentLength;
  }
  return offsets;
}

// The bytes after the file header: the segments and whatever follows them.
std::string BytesAfterHeader(const std::string& path) {
  return ReadWholeFile(path).substr(tessel::kFirstSegmentOffset);
}

Corpus Concatenated(Corpus a, const Corpus& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Optimiser, MergedIndexAnswersAsItsSegmentsDidAndTakesLaterSessions) {
  CorpusShape shape;
  shape.records = 1200;
  shape.vocabulary = 1500;
  shape.maxWordsPerRecord = 30;
  const Corpus corpus = GenerateCorpus(55, shape);
  CorpusShape laterShape = shape;
  laterShape.records = 60;
  const Corpus later = GenerateCorpus(56, laterShape);
  const Corpus whole = Concatenated(corpus, later);
  for (int32_t mode : kModes) {
    for (uint32_t segments : {2u, 3u, 10u, 40u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << segments << " segments");
      ScratchDir dir;
      const std::string path = dir.File("doc.ix");
      BuildOptions options;
      options.mode = mode;
      options.sessions = segments;
      ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
      ASSERT_EQ(ReadHeader(path).segmentCount, segments);
      const IndexAnswers before = ReadAnswers(path);
      ASSERT_EQ(before.status, IX_OK);
      const uintmax_t sizeBefore = std::filesystem::file_size(path);

      ASSERT_EQ(Optimise(path, static_cast<int32_t>(segments)), IX_OK);
      EXPECT_EQ(ReadAnswers(path), before);
      const FileHeaderT header = ReadHeader(path);
      EXPECT_EQ(header.segmentCount, 1u);
      EXPECT_EQ(header.firstSegment, tessel::kFirstSegmentOffset);
      EXPECT_EQ(header.lastSegment, tessel::kFirstSegmentOffset);
      EXPECT_EQ(header.state, tessel::kStateHoldsData);
      EXPECT_EQ(header.endOfData, std::filesystem::file_size(path));
      EXPECT_LT(std::filesystem::file_size(path), sizeBefore);
      const SegmentHeaderT merged = ReadSegmentHeader(path, header.firstSegment);
      EXPECT_EQ(merged.optimised, 1);
      EXPECT_EQ(merged.records, corpus.size());
      std::string report;
      EXPECT_TRUE(IndexHolds(path, corpus, mode, &report)) << report;

      ASSERT_EQ(AppendRecords(path, later, 0, later.size()), IX_OK);
      const FileHeaderT appended = ReadHeader(path);
      EXPECT_EQ(appended.segmentCount, 2u);
      EXPECT_EQ(appended.lastSegment, header.endOfData);
      EXPECT_EQ(ReadSegmentHeader(path, appended.lastSegment).optimised, 0);
      EXPECT_TRUE(IndexHolds(path, whole, mode, &report)) << report;
    }
  }
}

TEST(Optimiser, CountBelowTwoMergesTheLastTwoSegmentsAndAnyOtherCountAll) {
  struct Case {
    int32_t count;
    uint32_t segmentsAfter;
  };
  const Case cases[] = {{1, 3}, {0, 3}, {-7, 3}, {2, 1}, {4, 1}, {1000, 1}};
  CorpusShape shape;
  shape.records = 400;
  const Corpus corpus = GenerateCorpus(57, shape);
  ScratchDir dir;
  const std::string original = dir.File("original.ix");
  BuildOptions options;
  options.mode = IDF_MODE;
  options.sessions = 4;
  ASSERT_EQ(BuildIndex(original, corpus, options), IX_OK);
  const IndexAnswers before = ReadAnswers(original);
  const std::vector<uint32_t> offsets = SegmentOffsets(original);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    const std::string path = dir.File("doc.ix");
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(Optimise(path, c.count), IX_OK);
    EXPECT_EQ(ReadAnswers(path), before);
    const FileHeaderT header = ReadHeader(path);
    EXPECT_EQ(header.segmentCount, c.segmentsAfter);
    const std::vector<uint32_t> after = SegmentOffsets(path);
    ASSERT_EQ(after.size(), c.segmentsAfter);
    EXPECT_EQ(ReadSegmentHeader(path, after.back()).optimised, 1);
    if (c.segmentsAfter == 3) {
      // The segments before the merged pair keep their bytes and places.
      EXPECT_EQ(after.back(), offsets[2]);
      const uint32_t kept = offsets[2] - tessel::kFirstSegmentOffset;
      EXPECT_EQ(BytesAfterHeader(path).substr(0, kept), BytesAfterHeader(original).substr(0, kept));
      EXPECT_EQ(ReadSegmentHeader(path, after[0]).optimised, 0);
    }
    std::string report;
    EXPECT_TRUE(IndexHolds(path, corpus, IDF_MODE, &report)) << report;
  }
}

TEST(Optimiser, IndexWithFewerThanTwoSegmentsIsLeftUntouched) {
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  int32_t status;
  void* manager = ixCreateIndexManager(&status);
  ixCreateIndex(manager, path.c_str(), WORD_MODE, &status);
  ixDestroyIndexManager(manager, &status);
  for (const char* content : {"no segment", "one segment"}) {
    SCOPED_TRACE(content);
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(Optimise(path, 2), IX_OK);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    ASSERT_EQ(AppendRecords(path, {{"one", "two"}, {"two"}}, 0, 2), IX_OK);
  }
}

uint32_t WordOrWeight(const Hit& hit, int32_t mode) { return mode == IDF_MODE ? hit[2] : hit[1]; }

TEST(Optimiser, RecordsOfTheSecondSegmentFollowTheFirstAndCountsAddUp) {
  // 100 + 50 records: "needle" only in record 7 of the second segment, "common" in record 3
  // of the first and twice in that record 7.
  Corpus corpus(150, Record{"filler"});
  corpus[2] = {"alpha", "common"};
  corpus[106] = {"needle", "common", "common"};
  for (int32_t mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    BuildOptions options;
    options.mode = mode;
    ASSERT_EQ(BuildIndex(path, Corpus(corpus.begin(), corpus.begin() + 100), options), IX_OK);
    ASSERT_EQ(AppendRecords(path, corpus, 100, 150), IX_OK);
    ASSERT_EQ(Optimise(path, 2), IX_OK);
    ASSERT_EQ(ReadHeader(path).segmentCount, 1u);

    const IndexAnswers answers = ReadAnswers(path);
    EXPECT_EQ(answers.records, 150u);
    const KeyAnswer& needle = answers.keys.at("needle");
    EXPECT_EQ(needle.records, 1u);
    EXPECT_EQ(needle.hits, 1u);
    ASSERT_EQ(needle.list.size(), 1u);
    EXPECT_EQ(needle.list[0][0], 107u);

    const KeyAnswer& common = answers.keys.at("common");
    EXPECT_EQ(common.records, 2u);
    EXPECT_EQ(common.hits, 3u);
    std::vector<std::pair<uint32_t, uint32_t>> hits;
    for (const Hit& hit : common.list) hits.emplace_back(hit[0], WordOrWeight(hit, mode));
    const std::vector<std::pair<uint32_t, uint32_t>> expected =
        mode == WORD_MODE  ? std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}, {107, 2}, {107, 3}}
        : mode == IDF_MODE ? std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}, {107, 2}}
                           : std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}, {107, 1}};
    EXPECT_EQ(hits, expected);
    std::string report;
    EXPECT_TRUE(IndexHolds(path, corpus, mode, &report)) << report;
  }
}

TEST(Optimiser, SegmentWithoutWordsKeepsItsRecords) {
  const Corpus corpus = {{"a", "b"}, {"b"}, {}, {}, {"a"}};
  for (int32_t mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    ScratchDir dir;
    const std::string path = dir.File("doc.ix");
    BuildOptions options;
    options.mode = mode;
    ASSERT_EQ(BuildIndex(path, Corpus(corpus.begin(), corpus.begin() + 2), options), IX_OK);
    ASSERT_EQ(AppendRecords(path, corpus, 2, 4), IX_OK);
    ASSERT_EQ(AppendRecords(path, corpus, 4, 5), IX_OK);
    const IndexAnswers before = ReadAnswers(path);
    ASSERT_EQ(Optimise(path, 3), IX_OK);
    EXPECT_EQ(ReadAnswers(path), before);
    EXPECT_EQ(before.records, 5u);
    EXPECT_EQ(before.keys.at("a").list.back()[0], 5u);
    std::string report;
    EXPECT_TRUE(IndexHolds(path, corpus, mode, &report)) << report;
  }
}

TEST(Optimiser, RefusesWithoutAnOpenWritableIndexOrWhileASessionAdds) {
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  BuildOptions options;
  options.sessions = 2;
  ASSERT_EQ(BuildIndex(path, {{"a"}, {"b"}, {"c"}, {"d"}}, options), IX_OK);
  int32_t status = 0;

  ixOptomizeIndex(nullptr, 2, &status);
  EXPECT_EQ(status, IX_ERR_NOT_INDEX);

  void* manager = ixCreateIndexManager(&status);
  ixOptomizeIndex(manager, 2, &status);
  EXPECT_EQ(status, IX_ERR_NOT_LOADED);
  ixDestroyIndexManager(manager, &status);

  {
    OpenIndex index(path);
    std::vector<uint8_t> b1(60000), b2(60000), b3(60000);
    void* session = ixStartIndexingSession(index.manager(), b1.data(), 60000, b2.data(), 60000,
                                           b3.data(), 60000, &status);
    ASSERT_EQ(status, IX_OK);
    ixOptomizeIndex(index.manager(), 2, &status);
    EXPECT_EQ(status, IX_ERR_INDEX_LOCKED);
    WordKey key;
    SetWord(&key, "e");
    ixIndexWord(session, &key, &status);
    ixEndIndexingSession(index.manager(), session, &key, &status);
    EXPECT_EQ(status, IX_OK);
  }
  EXPECT_EQ(ReadHeader(path).segmentCount, 3u);

  const std::string unlocked = ReadWholeFile(path);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_exec);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  EXPECT_TRUE(tessel_test::RunWithoutRoot([&] { return Optimise(path, 2) == IX_ERR_READ_ONLY; }));
  EXPECT_EQ(ReadWholeFile(path), unlocked);
}

TEST(Optimiser, RunningRetrievalSessionAnswersFromTheMergedIndexAfterwards) {
  CorpusShape shape;
  shape.records = 600;
  const Corpus corpus = GenerateCorpus(58, shape);
  ScratchDir dir;
  const std::string path = dir.File("doc.ix");
  BuildOptions options;
  options.mode = WORD_MODE;
  options.sessions = 5;
  ASSERT_EQ(BuildIndex(path, corpus, options), IX_OK);
  OpenIndex index(path);
  int32_t status;
  ixStartRetrievalSession(index.manager(), &status);
  ASSERT_EQ(status, IX_OK);
  const IndexAnswers before = AnswersOf(index.manager());
  ixOptomizeIndex(index.manager(), 5, &status);
  ASSERT_EQ(status, IX_OK);
  EXPECT_EQ(AnswersOf(index.manager()), before);
  ixEndRetrievalSession(index.manager(), &status);
  ixStartRetrievalSession(index.manager(), &status);
  EXPECT_EQ(AnswersOf(index.manager()), before);
  EXPECT_EQ(ReadHeader(path).segmentCount, 1u);
}

// Files left in a directory tree.
size_t FilesUnder(const std::filesystem::path& root) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  return files;
}

// Runs body with the engine's temporary files under root and no file growing beyond
// fileSizeLimit bytes (a full disk); 0 sets no limit.
void WithTemporaryRootAndLimit(const std::string& root, rlim_t fileSizeLimit,
                               const std::function<void()>& body) {
  const char* tmpdir = getenv("TMPDIR");
  const std::string saved = tmpdir != nullptr ? tmpdir : "";
  setenv("TMPDIR", root.c_str(), 1);
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit original = limit;
  sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
  if (fileSizeLimit != 0) {
    limit.rlim_cur = fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  body();
  setrlimit(RLIMIT_FSIZE, &original);
  signal(SIGXFSZ, handler);
  if (tmpdir != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// Zeroes the posting area of the segment at offset: its lists no longer decode.
void DamagePostingArea(const std::string& path, uint32_t offset) {
  const SegmentHeaderT header = ReadSegmentHeader(path, offset);
  ASSERT_GT(header.postingLength, 0u);
  std::string bytes = ReadWholeFile(path);
  bytes.replace(offset + header.postingOffset, header.postingLength,
                std::string(header.postingLength, '\0'));
  WriteWholeFile(path, bytes);
}

TEST(Optimiser, FailureLeavesTheIndexAsLastCommittedAndNoTemporaryFile) {
  CorpusShape shape;
  shape.records = 2000;
  const Corpus corpus = GenerateCorpus(59, shape);
  ScratchDir dir;
  const std::string original = dir.File("original.ix");
  BuildOptions options;
  options.mode = WORD_MODE;
  options.sessions = 4;
  ASSERT_EQ(BuildIndex(original, corpus, options), IX_OK);
  const uint32_t size = static_cast<uint32_t>(std::filesystem::file_size(original));
  const std::string merged = dir.File("merged.ix");
  std::filesystem::copy_file(original, merged);
  ASSERT_EQ(Optimise(merged, 4), IX_OK);
  const uint32_t mergedSize =
      static_cast<uint32_t>(std::filesystem::file_size(merged)) - tessel::kFirstSegmentOffset;

  struct Case {
    const char* name;
    rlim_t fileSizeLimit;
    bool damaged;
  };
  const Case cases[] = {
      {"the copy of the segments does not fit", size / 2, false},
      {"nothing fits after the end of data", size, false},
      {"the merged segment fits only in part", size + mergedSize / 2, false},
      {"a posting list of the third segment cannot be decoded", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("doc.ix");
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    if (c.damaged) DamagePostingArea(path, SegmentOffsets(path)[2]);
    const std::string bytes = ReadWholeFile(path);
    const std::string root = dir.File("tmp");
    std::filesystem::create_directory(root);
    int32_t status = 0;
    WithTemporaryRootAndLimit(root, c.fileSizeLimit, [&] { status = Optimise(path, 4); });
    EXPECT_LT(status, 0);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    EXPECT_EQ(FilesUnder(root), 0u);
    if (!c.damaged) {
      ASSERT_EQ(Optimise(path, 4), IX_OK);
      EXPECT_EQ(BytesAfterHeader(path), BytesAfterHeader(merged));
    }
  }
}

// Crash test. A child optimises a copy of the index and is ended right after its n-th write;
// the parent then checks what the copy answers.
class OptimiserCrash : public testing::Test {
 protected:
  // Exit code of a child ended by the write limit of FileClassT.
  static constexpr int kEndedByWriteLimit = 86;

  void Build(int32_t mode, uint32_t segments) {
    CorpusShape shape;
    shape.records = 240;
    shape.vocabulary = 300;
    shape.maxWordsPerRecord = 14;
    corpus_ = GenerateCorpus(60, shape);
    extra_ = {{"afterwards", corpus_[0].empty() ? "x" : corpus_[0][0]}};
    mode_ = mode;
    BuildOptions options;
    options.mode = mode;
    options.sessions = segments;
    ASSERT_EQ(BuildIndex(original_, corpus_, options), IX_OK);
    expected_ = ReadAnswers(original_);
    ASSERT_EQ(expected_.status, IX_OK);
  }

  // Writes of a whole optimisation, counted in this process.
  uint64_t CountWrites(int32_t count) {
    std::filesystem::copy_file(original_, work_, std::filesystem::copy_options::overwrite_existing);
    OpenIndex index(work_);
    const uint64_t before = FileClassT::WritesForTesting();
    int32_t status;
    ixOptomizeIndex(index.manager(), count, &status);
    EXPECT_EQ(status, IX_OK);
    return FileClassT::WritesForTesting() - before;
  }

  // Optimises a fresh copy in a child that ends after its n-th write; the child's exit code.
  int OptimiseUntilWrite(int32_t count, uint64_t n) {
    std::filesystem::copy_file(original_, work_, std::filesystem::copy_options::overwrite_existing);
    const pid_t child = fork();
    if (child == 0) {
      setenv("TMPDIR", dir_.path().c_str(), 1);
      void* manager = ixCreateIndexManager(&childStatus_);
      ixOpenIndex(manager, work_.c_str(), &childStatus_);
      FileClassT::SetWriteLimitForTesting(n);
      ixOptomizeIndex(manager, count, &childStatus_);
      _exit(childStatus_ == IX_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Between its two header writes an optimisation has its merged segment live but apart
  // from its place: after the last segment kept, or at the first segment's place when it is
  // the only one.
  bool MergedSegmentStaged() {
    const FileHeaderT header = ReadHeader(work_);
    const uint32_t place =
        header.segmentCount == 1 ? tessel::kFirstSegmentOffset : SegmentOffsets(work_).back();
    return header.lastSegment != place &&
           ReadSegmentHeader(work_, header.lastSegment).optimised == 1;
  }

  // The checker walks the segments from the first segment's place on. A merged segment staged
  // as the only one is reported as misplaced and otherwise checked in full; one staged after
  // kept segments lies beyond dead space that the checker would take for segments, so such a
  // file is checked once the next session has moved the segment to its place.
  void ExpectCheckerPasses(bool staged, int32_t count) {
    if (staged && count < 2) return;
    std::string output;
    if (IndexIsClean(work_, &output)) return;
    EXPECT_TRUE(staged) << output;
    const std::string misplaced =
        "violation (file-header): file header, byte 4100: the first segment is at byte";
    for (size_t at = output.find("violation ("); at != std::string::npos;
         at = output.find("violation (", at + 1)) {
      EXPECT_EQ(output.compare(at, misplaced.size(), misplaced), 0) << output;
    }
  }

  void ExpectOldOrNewIndex(int32_t count) {
    EXPECT_EQ(ReadAnswers(work_), expected_);
    const bool staged = MergedSegmentStaged();
    ExpectCheckerPasses(staged, count);
    if (!staged) return;
    // The next session moves the merged segment to its place and appends after it; a
    // retrieval session that runs meanwhile reads the segments where they end up.
    {
      OpenIndex index(work_);
      int32_t status;
      ixStartRetrievalSession(index.manager(), &status);
      ASSERT_EQ(status, IX_OK);
      ASSERT_EQ(tessel_test::IndexRecords(index.manager(), extra_, 0, 1, 60000), IX_OK);
      EXPECT_EQ(AnswersOf(index.manager()), ReadAnswers(work_));
    }
    std::string report;
    EXPECT_TRUE(IndexHolds(work_, Concatenated(corpus_, extra_), mode_, &report)) << report;
  }

  // Every one of the last writes, where the index file itself is written (the merged
  // segment twice, in pieces of up to 64 KiB, and the header twice, in 21 writes each, each
  // followed by a sync, and the final truncation), and a spread of the earlier ones, which
  // touch only temporary files; one more than all lets the optimisation finish.
  static std::vector<uint64_t> KillPoints(uint64_t writes) {
    constexpr uint64_t kDenseTail = 56;
    constexpr uint64_t kSpread = 8;
    std::vector<uint64_t> points;
    const uint64_t tail = writes > kDenseTail ? writes - kDenseTail : 1;
    for (uint64_t i = 0; i < kSpread; ++i) points.push_back(1 + i * (tail - 1) / kSpread);
    for (uint64_t n = tail; n <= writes + 1; ++n) points.push_back(n);
    return points;
  }

  void RunCrashes(int32_t count) {
    const uint64_t writes = CountWrites(count);
    ASSERT_GT(writes, 0u);
    for (uint64_t n : KillPoints(writes)) {
      SCOPED_TRACE(testing::Message() << "ended after write " << n << " of " << writes);
      const int exitCode = OptimiseUntilWrite(count, n);
      ASSERT_EQ(exitCode, n <= writes ? kEndedByWriteLimit : 0);
      ExpectOldOrNewIndex(count);
      if (HasFatalFailure()) return;
    }
  }

  ScratchDir dir_;
  const std::string original_ = dir_.File("original.ix");
  const std::string work_ = dir_.File("work.ix");
  Corpus corpus_;
  Corpus extra_;
  int32_t mode_ = 0;
  IndexAnswers expected_;
  int32_t childStatus_ = 0;
};

TEST_F(OptimiserCrash, MergingAllSegmentsLeavesTheOldOrTheNewIndexAtEveryWrite) {
  Build(WORD_MODE, 5);
  RunCrashes(5);
}

TEST_F(OptimiserCrash, MergingTheLastTwoLeavesTheOldOrTheNewIndexAtEveryWrite) {
  Build(IDF_MODE, 4);
  RunCrashes(1);
}

}  // namespace
