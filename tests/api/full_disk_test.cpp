// Full disks. A small file system is mounted for each test (which needs root) and filled to a
// chosen room; an indexing session or an optimisation then runs out of space with the index,
// its temporary files or both on it. Each must fail with a negative status and leave the
// index answering exactly as last committed, passing the format checker, with no temporary
// file or private temporary folder left behind; once space is freed the index takes a new
// session (or the optimisation) again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/file_header.h"
#include "indexing/indexer.h"
#include "storage/file_class.h"
#include "support/corpus.h"
#include "support/index_answers.h"
#include "support/open_index.h"
#include "support/scratch_dir.h"
#include "support/small_file_system.h"
#include "tessel32.h"

namespace {

using tessel_test::AppendRecords;
using tessel_test::BuildIndex;
using tessel_test::BuildOptions;
using tessel_test::Corpus;
using tessel_test::CorpusShape;
using tessel_test::IndexAnswers;
using tessel_test::OpenIndex;
using tessel_test::ReadAnswers;
using tessel_test::IndexIsClean;
using tessel_test::ScratchDir;
using tessel_test::SmallFileSystem;

namespace fs = std::filesystem;

constexpr char kSmallSize[] = "320k";

// Where the index and the temporary files lie, and the room left on the small file system,
// in sixteenths of the segment the failing work writes.
struct Placement {
  const char* name;
  bool indexOnSmall;
  bool temporariesOnSmall;
  uint32_t roomSixteenths;
};

std::ostream& operator<<(std::ostream& out, const Placement& placement) {
  return out << placement.name;
}

class FullDisk : public testing::TestWithParam<Placement> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    small_ = std::make_unique<SmallFileSystem>(dir_.File("small"), kSmallSize);
    if (!small_->Error().empty()) {
      GTEST_SKIP() << "needs root to mount a small file system: " << small_->Error();
    }
    const std::string smallRoot = dir_.File("small");
    const std::string bigRoot = dir_.File("big");
    fs::create_directory(bigRoot);
    const Placement& placement = GetParam();
    indexFolder_ = (placement.indexOnSmall ? smallRoot : bigRoot) + "/index";
    temporaries_ = (placement.temporariesOnSmall ? smallRoot : bigRoot) + "/tmp";
    fs::create_directory(indexFolder_);
    fs::create_directory(temporaries_);
    index_ = indexFolder_ + "/doc.ix";

    CorpusShape shape;
    shape.records = 900;
    corpus_ = tessel_test::GenerateCorpus(62, shape);
    extra_ = {{"afterwards", corpus_[0].empty() ? "x" : corpus_[0][0]}};
  }

  // Builds the committed index outside the small file system in sessions of records first to
  // last, copies it into place and keeps what it answers, also with the extra record.
  void Commit(size_t last, uint32_t sessions) {
    BuildOptions options;
    options.mode = WORD_MODE;
    options.sessions = sessions;
    const Corpus committed(corpus_.begin(), corpus_.begin() + last);
    ASSERT_EQ(BuildIndex(reference_, committed, options), IX_OK);
    fs::copy_file(reference_, index_);
    committedSize_ = fs::file_size(index_);
    before_ = ReadAnswers(index_);
    ASSERT_EQ(before_.status, IX_OK);
    const std::string copy = dir_.File("extra.ix");
    fs::copy_file(reference_, copy);
    ASSERT_EQ(AppendRecords(copy, extra_, 0, 1), IX_OK);
    beforeAndExtra_ = ReadAnswers(copy);
    fs::remove(copy);
  }

  // The length of the segment the work writes, the last one of a copy of the committed index
  // once the work is done on it outside the small file system.
  uint32_t SegmentBytes(const std::function<int32_t(const std::string&)>& work) {
    const std::string copy = dir_.File("measure.ix");
    fs::copy_file(reference_, copy);
    EXPECT_EQ(work(copy), IX_OK);
    tessel::FileClassT file(copy.c_str());
    tessel::FileHeaderT header;
    EXPECT_TRUE(file.Open(tessel::FileClassT::kOpenExisting) &&
                file.Seek(tessel::kHeaderOffset + 4) && header.Read(&file));
    const uint32_t length = header.endOfData - header.lastSegment;
    file.Close();
    fs::remove(copy);
    return length;
  }

  // Runs the work with the temporary files in their place and the small file system filled
  // to the room of the case; its status.
  int32_t RunOutOfSpace(uint32_t segmentBytes,
                        const std::function<int32_t(const std::string&)>& work) {
    small_->LeaveRoom(uint64_t{segmentBytes} * GetParam().roomSixteenths / 16);
    const char* saved = getenv("TMPDIR");
    const std::string savedTmpdir = saved != nullptr ? saved : "";
    setenv("TMPDIR", temporaries_.c_str(), 1);
    const int32_t status = work(index_);
    if (saved != nullptr) {
      setenv("TMPDIR", savedTmpdir.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    return status;
  }

  // The index as last committed, nothing after its data, checked, alone in its folder, and no
  // temporary left.
  void ExpectAsCommitted() {
    EXPECT_EQ(ReadAnswers(index_), before_);
    EXPECT_EQ(fs::file_size(index_), committedSize_);
    std::string output;
    EXPECT_TRUE(IndexIsClean(index_, &output)) << output;
    EXPECT_TRUE(fs::is_empty(temporaries_)) << "a temporary file or folder is left";
    for (const auto& entry : fs::directory_iterator(indexFolder_)) {
      EXPECT_EQ(entry.path(), index_) << "stray file beside the index";
    }
  }

  // Appends the rest of the corpus to a committed index of its first 300 records, in sessions
  // whose buffers are buffer_size bytes, with the disk running out of room: the session fails,
  // the index stays as committed and takes a later append once there is room again.
  void ExpectAppendFailsAndLeavesTheIndex(int32_t buffer_size) {
    constexpr size_t kCommitted = 300;
    Commit(kCommitted, 1);
    const auto session = [&](const std::string& path) {
      return AppendRecords(path, corpus_, kCommitted, corpus_.size(), buffer_size);
    };
    const int32_t status = RunOutOfSpace(SegmentBytes(session), session);
    EXPECT_LT(status, 0);
    ExpectAsCommitted();
    small_->FreeSpace();
    ASSERT_EQ(AppendRecords(index_, extra_, 0, 1), IX_OK);
    EXPECT_EQ(ReadAnswers(index_), beforeAndExtra_);
  }

  ScratchDir dir_;
  std::unique_ptr<SmallFileSystem> small_;
  const std::string reference_ = dir_.File("reference.ix");
  std::string indexFolder_;
  std::string temporaries_;
  std::string index_;
  Corpus corpus_;
  Corpus extra_;
  uintmax_t committedSize_ = 0;
  IndexAnswers before_;
  IndexAnswers beforeAndExtra_;
};

int32_t Optimise(const std::string& path) {
  OpenIndex index(path);
  if (index.status() != IX_OK) return index.status();
  int32_t status;
  ixOptomizeIndex(index.manager(), 2, &status);
  return status;
}

class IndexingOnAFullDisk : public FullDisk {};

TEST_P(IndexingOnAFullDisk, SessionFailsAndTheIndexStaysAsLastCommitted) {
  ExpectAppendFailsAndLeavesTheIndex(20000);
}

// The rooms are chosen to run out of space at each step: while runs are written, while they
// are merged, when a temporary file is closed, while the segment is built and while it is
// appended to the index. This session's temporaries take a little less than 52 sixteenths of
// its segment at their peak.
INSTANTIATE_TEST_SUITE_P(
    , IndexingOnAFullDisk,
    testing::Values(Placement{"IndexAndTemporariesRoomForAQuarterSegment", true, true, 4},
                    Placement{"IndexAndTemporariesRoomForThreeAndAnEighthSegments", true, true, 50},
                    Placement{"TemporariesRoomForHalfASegment", false, true, 8},
                    Placement{"TemporariesRoomForThreeSegments", false, true, 48},
                    Placement{"TemporariesRoomForThreeAndAnEighthSegments", false, true, 50},
                    Placement{"TemporariesRoomForFiftyOneSixteenthsOfASegment", false, true, 51},
                    Placement{"IndexRoomForNothing", true, false, 0},
                    Placement{"IndexRoomForHalfASegment", true, false, 8},
                    Placement{"IndexRoomForAllButTheLastBytes", true, false, 15}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// Buffers of 300 bytes cut a run every few words: groups of runs are merged on a worker while
// words are still added, and the last pass is split between two encoders, so workers are
// the ones to find the disk full.
class IndexingInSmallBuffersOnAFullDisk : public FullDisk {
 protected:
  void SetUp() override {
    tessel::IndexerT::SetWorkersForTesting(tessel::IndexerT::Workers::kAlways);
    FullDisk::SetUp();
  }
  void TearDown() override {
    tessel::IndexerT::SetWorkersForTesting(tessel::IndexerT::Workers::kWhereTheyPay);
  }
};

TEST_P(IndexingInSmallBuffersOnAFullDisk, SessionFailsAndTheIndexStaysAsLastCommitted) {
  ExpectAppendFailsAndLeavesTheIndex(300);
}

INSTANTIATE_TEST_SUITE_P(
    , IndexingInSmallBuffersOnAFullDisk,
    testing::Values(Placement{"TemporariesRoomForHalfASegment", false, true, 8},
                    Placement{"TemporariesRoomForThreeSegments", false, true, 48},
                    Placement{"IndexAndTemporariesRoomForThreeAndAHalfSegments", true, true, 56}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

class OptimisingOnAFullDisk : public FullDisk {};

TEST_P(OptimisingOnAFullDisk, MergeFailsAndTheIndexStaysAsLastCommitted) {
  Commit(900, 4);
  const int32_t status = RunOutOfSpace(SegmentBytes(Optimise), Optimise);
  EXPECT_LT(status, 0);
  ExpectAsCommitted();
  small_->FreeSpace();
  ASSERT_EQ(Optimise(index_), IX_OK);
  EXPECT_EQ(ReadAnswers(index_), before_);
  ASSERT_EQ(AppendRecords(index_, extra_, 0, 1), IX_OK);
  EXPECT_EQ(ReadAnswers(index_), beforeAndExtra_);
}

// Out of space while the segments are copied, while they are merged, while the merged
// segment is read back, and while it is staged in the index.
INSTANTIATE_TEST_SUITE_P(
    , OptimisingOnAFullDisk,
    testing::Values(Placement{"IndexAndTemporariesRoomForHalfTheMerge", true, true, 8},
                    Placement{"IndexAndTemporariesRoomForOneAndThreeQuarterMerges", true, true, 28},
                    Placement{"TemporariesRoomForHalfTheMerge", false, true, 8},
                    Placement{"TemporariesRoomForOneAndAHalfMerges", false, true, 24},
                    Placement{"TemporariesRoomForTwoAndAHalfMerges", false, true, 40},
                    Placement{"IndexRoomForNothing", true, false, 0},
                    Placement{"IndexRoomForHalfTheMerge", true, false, 8},
                    Placement{"IndexRoomForAllButTheLastBytes", true, false, 15}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

}  // namespace
