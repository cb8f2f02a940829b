// Re-indexing builds the new index and pointer file beside the old ones and puts them in
// place only when it succeeded: a cancel (while reading or merging), a killed process and a
// full disk each leave the old index answering as before and, once the run is over, no
// temporary file beside it.
#include "replacement_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "index_text_file.h"
#include "support/index_manager.h"
#include "support/index_answers.h"
#include "support/scratch_dir.h"
#include "support/small_file_system.h"
#include "tessel32.h"

namespace {

using tessel::BreakMode;
using tessel::DocumentFilesFor;
using tessel::DocumentFileSet;
using tessel::IndexingControl;
using tessel_test::IndexAnswers;
using tessel_test::ReadAnswers;
using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;
namespace fs = std::filesystem;

using tessel_test::Manager;

std::string Words(size_t count, const char* word) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += word + std::to_string(i % 500) + (i % 20 == 19 ? ".\n\n" : " ");
  }
  return text;
}

int32_t Index(const std::string& text_file, const IndexingControl& control,
              std::string* message) {
  Manager manager;
  int32_t status = -1;
  tessel::IndexTextFile(manager.get(), text_file, WORD_MODE, BreakMode::PARAGRAPHS, &status,
                        message, control);
  return status;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A document indexed once, whose text then changes, so that a re-index that went through
// would answer differently.
class Reindexing : public testing::Test {
 protected:
  void SetUp() override { Build(dir_.File("doc")); }

  void Build(const std::string& folder) {
    folder_ = folder;
    fs::create_directories(folder_);
    files_ = DocumentFilesFor(folder_ + "/book.txt");
    WriteWholeFile(files_.text, Words(2000, "old"));
    std::string message;
    ASSERT_EQ(Index(files_.text, {}, &message), 0) << message;
    before_ = ReadAnswers(files_.index);
    ASSERT_EQ(before_.status, 0);
    pointers_before_ = ReadWholeFile(files_.pointers);
    WriteWholeFile(files_.text, Words(60000, "new"));
  }

  void ExpectOldIndexAnswering() {
    EXPECT_EQ(ReadAnswers(files_.index), before_);
    EXPECT_TRUE(ReadWholeFile(files_.pointers) == pointers_before_);
  }

  ScratchDir dir_;
  std::string folder_;
  DocumentFileSet files_;
  IndexAnswers before_;
  std::string pointers_before_;
  const std::set<std::string> document_ = {"book.txt", "book.txt.ix", "book.txt.ptr",
                                           "book.txt.set"};
};

TEST_F(Reindexing, CancelLeavesTheOldIndex) {
  const struct {
    const char* what;
    bool while_reading;
  } cases[] = {{"while reading the text", true}, {"while merging", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> cancel{false};
    bool merged = false;
    IndexingControl control;
    control.cancel = &cancel;
    control.progress = [&](uint64_t, uint64_t) { cancel = cancel || c.while_reading; };
    control.merging = [&] {
      merged = true;
      cancel = true;
    };
    std::string message;
    EXPECT_EQ(Index(files_.text, control, &message), IX_ERR_GENERAL);
    EXPECT_NE(message.find("indexing was cancelled"), std::string::npos) << message;
    EXPECT_EQ(merged, !c.while_reading);
    ExpectOldIndexAnswering();
    EXPECT_EQ(FilesIn(folder_), document_);
  }
}

// The child dies in the middle of reading the text; what it left beside the text goes with
// the next run, which then replaces the index.
TEST_F(Reindexing, KilledProcessLeavesTheOldIndex) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The engine's own temporary folder, which the killed child cannot remove, goes with the
    // test's.
    fs::create_directory(dir_.File("tmp"));
    setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
    IndexingControl control;
    control.progress = [](uint64_t, uint64_t) { kill(getpid(), SIGKILL); };
    std::string message;
    Index(files_.text, control, &message);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ExpectOldIndexAnswering();
  EXPECT_EQ(FilesIn(folder_).size(), document_.size() + 2) << "the dead run's temporaries";

  tessel::ReplacementFiles::RemoveAbandoned(files_);
  EXPECT_EQ(FilesIn(folder_), document_);
  std::string message;
  EXPECT_EQ(Index(files_.text, {}, &message), 0) << message;
  EXPECT_NE(ReadAnswers(files_.index), before_);
  EXPECT_EQ(FilesIn(folder_), document_);
}

// A run in progress holds the lock of its pointer file: another run does not take its files.
TEST_F(Reindexing, LiveRunsKeepTheirTemporaries) {
  tessel::ReplacementFiles live(files_);
  std::string message;
  ASSERT_TRUE(live.Create(&message)) << message;
  WriteWholeFile(live.index(), "being built");
  tessel::ReplacementFiles::RemoveAbandoned(files_);
  EXPECT_TRUE(fs::exists(live.index()));
  EXPECT_EQ(FilesIn(folder_).size(), document_.size() + 2);
}

TEST_F(Reindexing, FullDiskLeavesTheOldIndex) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  tessel_test::SmallFileSystem small(dir_.File("small"), "2m");
  if (!small.Error().empty()) GTEST_SKIP() << "cannot mount: " << small.Error();
  Build(dir_.File("small"));
  small.LeaveRoom(32 * 1024);
  std::string message;
  EXPECT_LT(Index(files_.text, {}, &message), 0);
  EXPECT_FALSE(message.empty());
  ExpectOldIndexAnswering();
  std::set<std::string> left = FilesIn(folder_);
  left.erase("ballast");
  EXPECT_EQ(left, document_);
  small.FreeSpace();
  EXPECT_EQ(Index(files_.text, {}, &message), 0) << message;
}

}  // namespace
