// Crash tests of indexing. A child process runs one indexing session through the exported
// functions and is ended right after its n-th write, at every write to the index file (the
// header marked at the start, the segment and the header of the append at the end) and at a
// spread of the writes to temporary files in between. The parent then checks that the index
// opens and answers exactly as after the last completed session, passes the format checker,
// holds no stray file beside it, and takes and answers a further session: the dead session's
// lock went with its process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "indexing/indexer.h"
#include "storage/file_class.h"
#include "support/corpus.h"
#include "support/index_answers.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel::FileClassT;
using tessel::IndexerT;
using tessel_test::AppendRecords;
using tessel_test::Corpus;
using tessel_test::CorpusShape;
using tessel_test::IndexAnswers;
using tessel_test::ReadAnswers;
using tessel_test::ReadWholeFile;
using tessel_test::IndexIsClean;
using tessel_test::ScratchDir;

// Exit code of a child ended by the write limit of FileClassT.
constexpr int kEndedByWriteLimit = 86;
// Small buffers, so that the session writes several runs and merges them.
constexpr uint32_t kBufferBytes = 6000;
// Records of each session committed before the crashed one, and of the crashed one.
constexpr size_t kCommittedRecords = 50;
constexpr size_t kCrashedRecords = 150;
// Writes of the header marked at the start of a session: the magic, two copies of ten fields
// each, and a sync.
constexpr uint64_t kMarkWrites = 22;
// Writes of the append: the segment (one write per 64 KiB; the segments here are smaller), a
// sync, the header and a sync; a few more reach back into the building of the segment.
constexpr uint64_t kAppendWrites = 30;
// Kill points among the writes to temporary files.
constexpr uint64_t kSpread = 9;

struct CrashCase {
  const char* name;
  int32_t mode;
  uint32_t sessionsBefore;
  // The crashed session's; buffers of 300 bytes cut a run every few words, enough runs for
  // groups of them to be merged on a worker while words are still added.
  uint32_t bufferBytes = kBufferBytes;
  // kAlways splits even these small last passes between two encoders.
  IndexerT::Workers workers = IndexerT::Workers::kWhereTheyPay;
};

std::ostream& operator<<(std::ostream& out, const CrashCase& crashCase) {
  return out << crashCase.name;
}

class IndexingCrash : public testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    IndexerT::SetWorkersForTesting(GetParam().workers);
    CorpusShape shape;
    shape.records = static_cast<uint32_t>(kCommittedRecords * 2 + kCrashedRecords);
    shape.vocabulary = 400;
    shape.maxWordsPerRecord = 14;
    corpus_ = tessel_test::GenerateCorpus(61, shape);
    extra_ = {{"afterwards", corpus_[0].empty() ? "x" : corpus_[0][0]}};
    std::filesystem::create_directory(indexFolder_);
    std::filesystem::create_directory(temporaries_);

    int32_t status = 0;
    void* manager = ixCreateIndexManager(&status);
    ixCreateIndex(manager, original_.c_str(), GetParam().mode, &status);
    ixDestroyIndexManager(manager, &status);
    ASSERT_EQ(status, IX_OK);
    for (uint32_t s = 0; s < GetParam().sessionsBefore; ++s) {
      ASSERT_EQ(AppendRecords(original_, corpus_, s * kCommittedRecords,
                              (s + 1) * kCommittedRecords, kBufferBytes),
                IX_OK);
    }
    first_ = GetParam().sessionsBefore * kCommittedRecords;
    before_ = ReadAnswers(original_);
    // An index without a segment opens and has no data to retrieve.
    ASSERT_EQ(before_.status, GetParam().sessionsBefore == 0 ? IX_ERR_NO_DATA : IX_OK);
    beforeAndExtra_ = AnswersAfterExtra(original_);

    Restore();
    const uint64_t start = FileClassT::WritesForTesting();
    ASSERT_EQ(CrashedSession(), IX_OK);
    writes_ = FileClassT::WritesForTesting() - start;
    after_ = ReadAnswers(work_);
    ASSERT_EQ(after_.status, IX_OK);
    ASSERT_NE(after_, before_);
    afterAndExtra_ = AnswersAfterExtra(work_);
  }

  void TearDown() override { IndexerT::SetWorkersForTesting(IndexerT::Workers::kWhereTheyPay); }

  void Restore() {
    std::filesystem::copy_file(original_, work_, std::filesystem::copy_options::overwrite_existing);
  }

  int32_t CrashedSession() {
    return AppendRecords(work_, corpus_, first_, first_ + kCrashedRecords,
                         GetParam().bufferBytes);
  }

  // What the index at path answers once the extra record is appended to a copy of it.
  IndexAnswers AnswersAfterExtra(const std::string& path) {
    const std::string copy = dir_.File("extra.ix");
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(AppendRecords(copy, extra_, 0, 1), IX_OK);
    const IndexAnswers answers = ReadAnswers(copy);
    std::filesystem::remove(copy);
    return answers;
  }

  // The session run on a fresh copy of the index by a child that ends after its n-th write;
  // the child's exit code.
  int IndexUntilWrite(uint64_t n) {
    Restore();
    const pid_t child = fork();
    if (child == 0) {
      setenv("TMPDIR", temporaries_.c_str(), 1);
      FileClassT::SetWriteLimitForTesting(n);
      _exit(CrashedSession() == IX_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every write of the header mark and of the append, and a spread of those in between; one
  // more than all lets the session finish.
  std::vector<uint64_t> KillPoints() const {
    std::vector<uint64_t> points;
    const uint64_t tail = writes_ > kMarkWrites + kAppendWrites ? writes_ - kAppendWrites : 1;
    for (uint64_t n = 1; n <= kMarkWrites && n < tail; ++n) points.push_back(n);
    for (uint64_t i = 1; i <= kSpread && kMarkWrites < tail; ++i) {
      points.push_back(kMarkWrites + i * (tail - kMarkWrites) / (kSpread + 1));
    }
    for (uint64_t n = tail; n <= writes_ + 1; ++n) points.push_back(n);
    return points;
  }

  // The checker runs once for each distinct content the crashes leave.
  void ExpectCheckerPasses() {
    if (!checked_.insert(ReadWholeFile(work_)).second) return;
    std::string output;
    EXPECT_TRUE(IndexIsClean(work_, &output)) << output;
  }

  // Nothing but the index lies in its folder.
  void ExpectNoStrayFile() {
    for (const auto& entry : std::filesystem::directory_iterator(indexFolder_)) {
      EXPECT_EQ(entry.path(), work_) << "stray file beside the index";
    }
  }

  // A further session appends the extra record: a crash that left the header marked for the
  // crashed session left no lock with it, and the mark is recovered from.
  void ExpectFurtherSession(bool committed) {
    ASSERT_EQ(AppendRecords(work_, extra_, 0, 1), IX_OK);
    EXPECT_EQ(ReadAnswers(work_), committed ? afterAndExtra_ : beforeAndExtra_);
  }

  void RunCrashes() {
    ASSERT_GT(writes_, kMarkWrites + kAppendWrites);
    const std::vector<uint64_t> points = KillPoints();
    for (uint64_t n : points) {
      SCOPED_TRACE(testing::Message() << "ended after write " << n << " of " << writes_);
      ASSERT_EQ(IndexUntilWrite(n), n <= writes_ ? kEndedByWriteLimit : 0);
      // The session is complete once the sync after its header, its last write, is done.
      const bool committed = n >= writes_;
      EXPECT_EQ(ReadAnswers(work_), committed ? after_ : before_);
      ExpectCheckerPasses();
      ExpectNoStrayFile();
      ExpectFurtherSession(committed);
      if (HasFatalFailure()) return;
    }
    RecordProperty("writes", static_cast<int>(writes_));
    RecordProperty("kill_points", static_cast<int>(points.size()));
  }

  ScratchDir dir_;
  const std::string original_ = dir_.File("original.ix");
  const std::string indexFolder_ = dir_.File("index");
  const std::string work_ = indexFolder_ + "/work.ix";
  const std::string temporaries_ = dir_.File("tmp");
  Corpus corpus_;
  Corpus extra_;
  size_t first_ = 0;
  uint64_t writes_ = 0;
  IndexAnswers before_;
  IndexAnswers after_;
  IndexAnswers beforeAndExtra_;
  IndexAnswers afterAndExtra_;
  std::set<std::string> checked_;
};

TEST_P(IndexingCrash, IndexAnswersAsAfterTheLastCompletedSessionAtEveryWrite) {
  RunCrashes();
}

INSTANTIATE_TEST_SUITE_P(, IndexingCrash,
                         testing::Values(CrashCase{"RecordModeFirstSession", RECORD_MODE, 0},
                                         CrashCase{"RecordModeThirdSession", RECORD_MODE, 2},
                                         CrashCase{"WordModeFirstSession", WORD_MODE, 0},
                                         CrashCase{"WordModeSecondSession", WORD_MODE, 1},
                                         CrashCase{"IdfModeFirstSession", IDF_MODE, 0},
                                         CrashCase{"IdfModeThirdSession", IDF_MODE, 2},
                                         CrashCase{"WordModeRunsMergedWhileIndexing",
                                                   WORD_MODE, 1, 300},
                                         CrashCase{"IdfModeLastPassSplit", IDF_MODE, 1, 300,
                                                   IndexerT::Workers::kAlways}),
                         [](const testing::TestParamInfo<CrashCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
