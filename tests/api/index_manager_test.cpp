/*
 * Drives IndexManagerT through creating, opening, indexing and retrieving real index files in a
 * scratch folder, and checks the status codes, the manager's counts and the raw bytes on disk. The
 * fixture owns one manager with a frozen clock, while AppendSegment commits segments through a
 * manager of its own that is gone when it returns. Damage is made by reading a closed index whole,
 * patching big-endian fields at known header offsets and writing it back before the next open.
 * Tests therefore follow the order create, patch, open, then start a session or retrieval, and
 * close before patching again.
 */
#include "api/index_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "indexing/indexer.h"
#include "retrieval/segment_header.h"
#include "storage/file_class.h"
#include "support/scratch_dir.h"
#include "support/without_root.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

// Frozen so that the created, modified and stamp fields can be compared with exact values.
constexpr uint32_t kFixedTime = 1700000000u;
uint32_t FixedClock() { return kFixedTime; }

// Going through unsigned char keeps bytes of 0x80 and above from being sign-extended: D8 BE 81 74
// reads as 0xD8BE8174. There is no bounds check, so the bytes must reach at least to offset + 4.
uint32_t BigEndianAt(const std::string& bytes, size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Shifts by 24, 16, 8 and 0, so the highest byte lands first. It overwrites in place and does not
// grow the string, which must already hold offset + 4 bytes.
void PutBigEndian(std::string* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Offsets of a header field inside the file, for copy 1 and copy 2.
constexpr size_t kCopy1 = 4100;
// One copy takes 52 bytes: 4100 + 52 = 4152, and copy 2 ends at 4204, the size of an index without
// segments.
constexpr size_t kCopy2 = 4152;
// This and the following offsets are relative to the start of a header copy; add kCopy1 or kCopy2
// to get a place in the file.
constexpr size_t kStampField = 0;
constexpr size_t kSegmentCountField = 4;
// Holds a file offset, which the corruption test follows to reach the last segment.
constexpr size_t kLastSegmentField = 20;
// The tests expect 2 in a new index, 3 while a session is open, and 1 once a session has been
// committed, refused or dropped.
constexpr size_t kStateField = 32;
constexpr size_t kModeField = 36;
constexpr size_t kCreatedField = 40;
constexpr size_t kModifiedField = 44;
// Repeats the stamp as the last field of the copy. A copy whose two stamps differ was not written
// completely and is passed over on opening.
constexpr size_t kStampCopyField = 48;

class IndexManagerTest : public ::testing::Test {
 protected:
  // The clock has to be in place before the first file is created, since creation already writes
  // times into the header.
  IndexManagerTest() { manager_.SetClock(FixedClock); }

  // Uses the same path each time, so a second call in one test replaces the earlier index. The
  // index still has to be opened afterwards. EXPECT is used because ASSERT cannot return from a
  // function with a value.
  std::string CreateIndexFile(int32_t mode) {
    const std::string path = dir_.File("doc.ix");
    EXPECT_EQ(manager_.CreateIndex(path.c_str(), mode), IX_OK);
    return path;
  }

  // Returns null when the session is refused, with the reason in status_. The tests do not delete
  // the session; they finish it through EndIndexing or drop it by closing the index.
  IndexerT* StartSession() {
    return manager_.StartIndexing(nullptr, 0, nullptr, 0, nullptr, 0, &status_);
  }

  // Declared before the manager so that it is destroyed after it: several tests end with the index
  // still open in this folder.
  ScratchDir dir_;
  IndexManagerT manager_;
  int32_t status_ = 0;
};

// Appends a segment of the given number of records, one word each, through a session.
void AppendSegment(const std::string& path, uint32_t records) {
  IndexManagerT manager;
  ASSERT_EQ(manager.OpenIndex(path.c_str()), IX_OK);
  int32_t status = 0;
  IndexerT* session = manager.StartIndexing(nullptr, 0, nullptr, 0, nullptr, 0, &status);
  ASSERT_NE(session, nullptr);
  WordKey word{};
  word.length = 4;
  std::memcpy(word.characters, "word", 4);
  // The first record needs no increment, so 3 records make three IndexWord calls and two
  // IncrementRecord calls.
  for (uint32_t r = 0; r < records; ++r) {
    if (r != 0) {
      ASSERT_EQ(session->IncrementRecord(word), IX_OK);
    }
    ASSERT_EQ(session->IndexWord(word, 0), IX_OK);
  }
  ASSERT_EQ(manager.EndIndexing(word), IX_OK);
}

// The size is 4096 blanks + 4 bytes of magic + 2 * 52 bytes of header = 4204.
TEST_F(IndexManagerTest, NewIndexIsExactlyTheReservedAreaMagicAndTwoHeaderCopies) {
  for (int32_t mode : {RECORD_MODE, WORD_MODE, IDF_MODE}) {
    SCOPED_TRACE(mode);
    const std::string bytes = ReadWholeFile(CreateIndexFile(mode));
    ASSERT_EQ(bytes.size(), 4204u);
    EXPECT_EQ(bytes.substr(0, 4096), std::string(4096, ' '));
    EXPECT_EQ(BigEndianAt(bytes, 4096), 0xD8BE8174u);
    EXPECT_EQ(bytes.substr(kCopy1, 52), bytes.substr(kCopy2, 52));
    EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kSegmentCountField), 0u);
    // Covers the six fields at offsets 8 to 28, the last segment's offset among them; without a
    // segment they are all zero.
    for (size_t field = 8; field < 32; field += 4) {
      EXPECT_EQ(BigEndianAt(bytes, kCopy1 + field), 0u) << field;
    }
    EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kStateField), 2u);
    EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kModeField), static_cast<uint32_t>(mode));
    EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kCreatedField), kFixedTime);
    EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kModifiedField), kFixedTime);
    EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kStampField),
              BigEndianAt(bytes, kCopy1 + kStampCopyField));
  }
}

// With the clock frozen, the stamp is 1700000001 after creation and still the same after a session
// has been started and dropped, although the created and modified fields of a new index hold
// 1700000000.
TEST_F(IndexManagerTest, HeaderWritesInTheConstructionSecondAreStampedOneLater) {
  const std::string path = CreateIndexFile(WORD_MODE);
  EXPECT_EQ(BigEndianAt(ReadWholeFile(path), kCopy1 + kStampField), kFixedTime + 1);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  StartSession();
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);
  const std::string bytes = ReadWholeFile(path);
  EXPECT_EQ(BigEndianAt(bytes, kCopy1 + kStampField), kFixedTime + 1);
  // This is the last field of copy 2, so together with the line above it checks both ends of the
  // header area.
  EXPECT_EQ(BigEndianAt(bytes, kCopy2 + kStampCopyField), kFixedTime + 1);
}

TEST_F(IndexManagerTest, OpeningChoosesTheCompleteHeaderCopy) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  std::string bytes = ReadWholeFile(path);
  // Copy 2 tells a different story, so the test can see which copy was taken.
  PutBigEndian(&bytes, kCopy2 + kModeField, WORD_MODE);

  // Both copies are complete here, as their stamps still match, and copy 1 wins even though the
  // modes disagree.
  WriteWholeFile(path, bytes);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(manager_.Header().mode, static_cast<uint32_t>(RECORD_MODE));
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);

  // The leading stamp no longer equals the one at offset 48 of the copy, so opening has to fall
  // back to copy 2.
  PutBigEndian(&bytes, kCopy1 + kStampField, 12345);  // copy 1 torn
  WriteWholeFile(path, bytes);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(manager_.Header().mode, static_cast<uint32_t>(WORD_MODE));
}

TEST_F(IndexManagerTest, OpeningRejectsWhatIsNotAnIndex) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  std::string bytes = ReadWholeFile(path);

  std::string wrongMagic = bytes;
  PutBigEndian(&wrongMagic, 4096, 0xD8BE8175u);
  WriteWholeFile(path, wrongMagic);
  EXPECT_EQ(manager_.OpenIndex(path.c_str()), IX_ERR_NOT_INDEX);
  // A failed open leaves the manager closed, which is why the next cases can open again without a
  // CloseIndex.
  EXPECT_FALSE(manager_.IsOpen());

  // Copy 1 ends at 4152, so a file of 4150 bytes stops two bytes short of one whole header.
  WriteWholeFile(path, bytes.substr(0, 4150));
  EXPECT_EQ(manager_.OpenIndex(path.c_str()), IX_ERR_READ);

  WriteWholeFile(path, "");
  EXPECT_EQ(manager_.OpenIndex(path.c_str()), IX_ERR_READ);

  EXPECT_EQ(manager_.OpenIndex(dir_.File("missing.ix").c_str()), IX_ERR_FILE_NOT_FOUND);
}

// A header marked for a session, with half a segment beyond the end of data, is what a
// session whose process was killed leaves; nobody holds the index's writer lock any more.
TEST_F(IndexManagerTest, ASessionMarkLeftByADeadProcessIsRecoveredFrom) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  AppendSegment(path, 3);
  std::string bytes = ReadWholeFile(path);
  // The length as committed, to which starting the next session must cut the file back.
  const uint32_t end = static_cast<uint32_t>(bytes.size());
  PutBigEndian(&bytes, kCopy1 + kStateField, 3);
  PutBigEndian(&bytes, kCopy2 + kStateField, 3);
  WriteWholeFile(path, bytes + std::string(100, 'x'));

  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  IndexerT* session = StartSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(status_, IX_OK);
  // The 100 stray bytes are already gone when the session starts, before it has indexed a word.
  EXPECT_EQ(ReadWholeFile(path).size(), end);
  WordKey word{};
  word.length = 1;
  word.characters[0] = 'z';
  ASSERT_EQ(session->IndexWord(word, 0), IX_OK);
  ASSERT_EQ(manager_.EndIndexing(word), IX_OK);
  ASSERT_EQ(manager_.StartRetrieval(), IX_OK);
  // Three records from the first segment and one from the new session; the dead session adds none.
  EXPECT_EQ(manager_.RecordTotal(), 4u);
  EXPECT_EQ(manager_.Header().state, 1u);
  EXPECT_EQ(manager_.Header().segmentCount, 2u);
}

// A FIFO would block an open until some writer came; a link planted where an index is to be
// created would have its target overwritten. Opening an index through a link still works.
TEST_F(IndexManagerTest, OnlyRegularFilesAreOpenedAndCreationFollowsNoLink) {
  const std::string index = CreateIndexFile(RECORD_MODE);
  const std::string fifo = dir_.File("fifo.ix");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string victim = dir_.File("victim.txt");
  WriteWholeFile(victim, "precious");
  const std::string planted = dir_.File("planted.ix");
  std::filesystem::create_symlink(victim, planted);
  const std::string linkToIndex = dir_.File("link.ix");
  std::filesystem::create_symlink(index, linkToIndex);
  std::filesystem::create_directory(dir_.File("folder.ix"));
  struct Case {
    const char* name;
    bool create;
    std::string path;
    int32_t expected;
  };
  // Opening anything but a regular file reports it as not found, while creating over such a path
  // reports an open error.
  const Case cases[] = {{"open a FIFO", false, fifo, IX_ERR_FILE_NOT_FOUND},
                        {"create over a FIFO", true, fifo, IX_ERR_OPEN},
                        {"open a directory", false, dir_.File("folder.ix"), IX_ERR_FILE_NOT_FOUND},
                        {"create over a planted link", true, planted, IX_ERR_OPEN},
                        {"open through a link", false, linkToIndex, IX_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.create ? manager_.CreateIndex(c.path.c_str(), RECORD_MODE)
                       : manager_.OpenIndex(c.path.c_str()),
              c.expected);
    // Also runs after a refused open or creation, so closing with nothing open must succeed.
    ASSERT_EQ(manager_.CloseIndex(), IX_OK);
  }
  EXPECT_EQ(ReadWholeFile(victim), "precious");
}

// A segment that claims nearly 2^32 records leaves no numbers for a session of five: the
// session is refused at its end and the index stays as it was, instead of numbering from 1.
TEST_F(IndexManagerTest, RecordNumbersNeverWrapAcrossSegments) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  AppendSegment(path, 3);
  {
    // The record count is patched through the segment header's own Read and Write. Reading moves
    // the file position, so a second Seek is needed before writing back over the same header.
    FileClassT file(path.c_str());
    ASSERT_EQ(file.Open(FileClassT::kOpenExisting), 1);
    SegmentHeaderT segment;
    ASSERT_TRUE(file.Seek(kFirstSegmentOffset) && segment.Read(&file) == IX_OK);
    // 4294967292 records are claimed; five more would make 4294967297, two past the largest 32-bit
    // number.
    segment.records = UINT32_MAX - 3;
    ASSERT_TRUE(file.Seek(kFirstSegmentOffset) && segment.Write(&file) && file.Close());
  }
  const std::string before = ReadWholeFile(path);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  IndexerT* session = StartSession();
  ASSERT_NE(session, nullptr);
  WordKey word{};
  word.length = 1;
  word.characters[0] = 'w';
  for (int r = 0; r < 5; ++r) {
    if (r != 0) {
      ASSERT_EQ(session->IncrementRecord(word), IX_OK);
    }
    ASSERT_EQ(session->IndexWord(word, 0), IX_OK);
  }
  // Adding the records succeeds; the refusal comes when the segment is to be appended.
  EXPECT_EQ(manager_.EndIndexing(word), IX_ERR_WRITE);
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);
  const std::string after = ReadWholeFile(path);
  EXPECT_EQ(after.size(), before.size());
  // Compared from the first segment on, because starting and refusing the session rewrites the
  // header, whose stamps may differ.
  EXPECT_TRUE(after.compare(kFirstSegmentOffset, std::string::npos, before, kFirstSegmentOffset,
                            std::string::npos) == 0);
  EXPECT_EQ(BigEndianAt(after, kCopy1 + kSegmentCountField), 1u);
  EXPECT_EQ(BigEndianAt(after, kCopy1 + kStateField), 1u);
}

// Creating and opening accept the unknown mode 7; it is starting a session that refuses it.
TEST_F(IndexManagerTest, IndexingNeedsAKnownMode) {
  const std::string path = CreateIndexFile(7);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(StartSession(), nullptr);
  EXPECT_EQ(status_, IX_ERR_NOT_INDEXING);
}

TEST_F(IndexManagerTest, ASessionThatNeverEndsLeavesTheIndexUnlocked) {
  const std::string path = CreateIndexFile(IDF_MODE);
  std::string bytes = ReadWholeFile(path);
  // A new index has state 2, so state 1 is planted in both copies to see that closing brings
  // exactly that value back.
  PutBigEndian(&bytes, kCopy1 + kStateField, 1);
  PutBigEndian(&bytes, kCopy2 + kStateField, 1);
  WriteWholeFile(path, bytes);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  if (StartSession() != nullptr) {
    EXPECT_EQ(BigEndianAt(ReadWholeFile(path), kCopy1 + kStateField), 3u);
  }
  // Closing without EndIndexing drops the session and must clear its mark from both header copies.
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);
  EXPECT_EQ(BigEndianAt(ReadWholeFile(path), kCopy1 + kStateField), 1u);
  EXPECT_EQ(BigEndianAt(ReadWholeFile(path), kCopy2 + kStateField), 1u);
}

TEST_F(IndexManagerTest, IndexingAReadOnlyFileIsRefused) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  // Others get search permission on the folder so that the run without root can reach the file,
  // which is then made read-only for everyone. Root itself would not be held back by these
  // permissions.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  EXPECT_TRUE(tessel_test::RunWithoutRoot([&] {
    IndexManagerT manager;
    int32_t status = 0;
    return manager.OpenIndex(path.c_str()) == IX_OK &&
           manager.StartIndexing(nullptr, 0, nullptr, 0, nullptr, 0, &status) == nullptr &&
           status == IX_ERR_READ_ONLY;
  }));
}

TEST_F(IndexManagerTest, RetrievalLoadsEverySegmentAndCountsTheirRecords) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  // An index without segments opens normally but has nothing to retrieve.
  EXPECT_EQ(manager_.StartRetrieval(), IX_ERR_NO_DATA);
  EXPECT_EQ(manager_.RecordTotal(), 0u);
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);

  AppendSegment(path, 100);
  AppendSegment(path, 50);
  AppendSegment(path, 7);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(manager_.StartRetrieval(), IX_OK);
  EXPECT_EQ(manager_.RecordTotal(), 157u);
  // Starting again while already retrieving must not load the segments twice: the total stays 100
  // + 50 + 7 = 157.
  EXPECT_EQ(manager_.StartRetrieval(), IX_OK);
  EXPECT_EQ(manager_.RecordTotal(), 157u);
  EXPECT_EQ(manager_.EndRetrieval(), IX_OK);
  EXPECT_EQ(manager_.RecordTotal(), 0u);
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);

  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(manager_.StartRetrieval(), IX_OK);
  EXPECT_EQ(manager_.RecordTotal(), 157u);
  // Closing ends the retrieval too, without a call to EndRetrieval.
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);
  EXPECT_EQ(manager_.RecordTotal(), 0u);
  EXPECT_FALSE(manager_.IsRetrieving());
}

TEST_F(IndexManagerTest, ACorruptSegmentFailsRetrievalAndLoadsNothing) {
  const std::string path = CreateIndexFile(RECORD_MODE);
  AppendSegment(path, 10);
  AppendSegment(path, 20);
  std::string bytes = ReadWholeFile(path);
  const std::string intact = bytes;

  // The header field gives the offset of the second segment, whose first four bytes are
  // overwritten. The first segment is intact, yet the total must be 0 and not 10: retrieval loads
  // all segments or none.
  PutBigEndian(&bytes, BigEndianAt(bytes, kCopy1 + kLastSegmentField), 0x12345678u);
  WriteWholeFile(path, bytes);
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(manager_.StartRetrieval(), IX_ERR_READ);
  EXPECT_EQ(manager_.RecordTotal(), 0u);
  EXPECT_FALSE(manager_.IsRetrieving());
  ASSERT_EQ(manager_.CloseIndex(), IX_OK);

  // Cuts into the tail of the last segment. Opening still succeeds, as the header is whole; the
  // loss shows when retrieval starts.
  WriteWholeFile(path, intact.substr(0, intact.size() - 10));
  ASSERT_EQ(manager_.OpenIndex(path.c_str()), IX_OK);
  EXPECT_EQ(manager_.StartRetrieval(), IX_ERR_READ);
}

TEST(IndexManagerFiles, NoTemporaryFileOrDirectoryIsLeftBehind) {
  ScratchDir dir;
  ScratchDir temporaries;
  // Set before the manager exists, so that whatever temporary files it makes go to a folder that
  // can be checked for emptiness.
  setenv("TMPDIR", temporaries.path().c_str(), 1);
  {
    IndexManagerT manager;
    const std::string path = dir.File("doc.ix");
    ASSERT_EQ(manager.CreateIndex(path.c_str(), WORD_MODE), IX_OK);
    ASSERT_EQ(manager.OpenIndex(path.c_str()), IX_OK);
    int32_t status = 0;
    // The session is left open on purpose: leaving the block destroys the manager, and its
    // destructor alone has to remove the temporaries.
    manager.StartIndexing(nullptr, 0, nullptr, 0, nullptr, 0, &status);
  }
  unsetenv("TMPDIR");
  EXPECT_TRUE(std::filesystem::is_empty(temporaries.path()));
}

}  // namespace
}  // namespace tessel
