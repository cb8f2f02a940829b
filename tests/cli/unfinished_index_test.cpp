// A re-index that does not finish, interrupted or out of disk space, leaves the old index
// answering as before and no temporary files, beside the text or in TMPDIR; a second run on a
// document being indexed is refused. The runs are acted on once the first run's temporary
// index exists beside the text, on a text big enough (8 MB) that the run goes on well after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/generated_text.h"
#include "cli/running_program.h"
#include "cli/tessel_runner.h"
#include "index_text_file.h"
#include "support/scratch_dir.h"
#include "support/small_file_system.h"

namespace {

using tessel::DocumentFilesFor;
using namespace tessel_test;

// The names of the files in folder that hold ".tmp-", the mark of an indexing run's files.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Returns once `seen` holds, or once the run has ended without it.
void WaitFor(RunningProgram* run, const std::function<bool()>& seen) {
  while (!seen() && !run->Ended()) usleep(500);
}

class CliInterruptedIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(texts_);
    std::filesystem::create_directory(temporary_);
    options_.environment = {"TMPDIR=" + temporary_.string()};
    const Corpus corpus = SmallCorpus(5, 125000);
    query_ = QueriesFor(corpus)[8];  // a phrase, answered from the word positions
    WriteWholeFile(text_, TextOf(corpus, tessel::BreakMode::PARAGRAPHS));
    ASSERT_GT(std::filesystem::file_size(text_), 8u << 20);
    ASSERT_EQ(RunTessel({"index", text_, "--mode", "word"}, options_).status, 0);
    index_before_ = ReadWholeFile(DocumentFilesFor(text_).index);
    pointers_before_ = ReadWholeFile(DocumentFilesFor(text_).pointers);
    search_before_ = SearchThroughCli(text_, query_, {"--limit", "100"});
    ASSERT_EQ(search_before_.status, 0) << search_before_.err;
    ASSERT_GT(search_before_.records, 0u);
  }

  // Starts re-indexing the text and returns once its temporary index exists beside it.
  std::unique_ptr<RunningProgram> StartIndexing() {
    auto run = std::make_unique<RunningProgram>(
        TesselCommand({"index", text_, "--mode", "word"}), options_);
    WaitFor(run.get(), [this] { return !TemporaryFiles(texts_).empty(); });
    return run;
  }

  void ExpectTheOldIndexAnswering() {
    EXPECT_TRUE(ReadWholeFile(DocumentFilesFor(text_).index) == index_before_);
    EXPECT_TRUE(ReadWholeFile(DocumentFilesFor(text_).pointers) == pointers_before_);
    const CliSearch search = SearchThroughCli(text_, query_, {"--limit", "100"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(search.results, search_before_.results);
  }

  ScratchDir dir_;
  const std::filesystem::path texts_ = dir_.path() / "texts";
  const std::filesystem::path temporary_ = dir_.path() / "tmp";
  const std::string text_ = (texts_ / "Big.txt").string();
  RunOptions options_;
  std::string query_;
  std::string index_before_, pointers_before_;
  CliSearch search_before_;
};

TEST_F(CliInterruptedIndex, ASignalledRunKeepsTheOldIndexAndRemovesItsTemporaryFiles) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::unique_ptr<RunningProgram> run = StartIndexing();
    ASSERT_FALSE(TemporaryFiles(texts_).empty()) << "the run ended before it was signalled";
    run->Signal(signal_number);
    const TesselOutput ended = run->Wait();
    EXPECT_EQ(ended.signal, signal_number) << ended.status;
    EXPECT_EQ(ended.err.rfind("tessel index: indexing was cancelled", 0), 0u) << ended.err;
    EXPECT_EQ(TemporaryFiles(texts_), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(temporary_));
    ExpectTheOldIndexAnswering();
  }
}

TEST_F(CliInterruptedIndex, ASecondRunOnTheDocumentIsRefusedWhileTheFirstIndexes) {
  const std::unique_ptr<RunningProgram> first = StartIndexing();
  ASSERT_FALSE(TemporaryFiles(texts_).empty()) << "the first run ended too soon";
  const TesselOutput second = RunTessel({"index", text_}, options_);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err.rfind("tessel index: another tessel index or update of " + text_ +
                                 " is running; try again when it has finished",
                             0),
            0u)
      << second.err;
  EXPECT_EQ(first->Wait().status, 0);
  EXPECT_EQ(TemporaryFiles(texts_), std::vector<std::string>{});
  const CliSearch search = SearchThroughCli(text_, query_, {"--limit", "100"});
  EXPECT_EQ(search.status, 0) << search.err;
  EXPECT_EQ(search.results, search_before_.results);
}

// An update writes its segment into the index itself, so there is no temporary index to wait
// for: it is acted on once the engine's temporary folder exists in TMPDIR.
TEST(CliInterruptedUpdate, ASignalledUpdateLeavesTheIndexAsItWas) {
  ScratchDir dir;
  const std::filesystem::path temporary = dir.path() / "tmp";
  std::filesystem::create_directory(temporary);
  RunOptions options;
  options.environment = {"TMPDIR=" + temporary.string()};
  const std::string text = dir.File("mail.log");
  WriteWholeFile(text, "First record.\r\n\r\n");
  ASSERT_EQ(RunTessel({"index", text, "--mode", "word"}, options).status, 0);
  const std::string index_before = TimelessIndexBytes(DocumentFilesFor(text).index);
  const std::string pointers_before = ReadWholeFile(DocumentFilesFor(text).pointers);
  WriteWholeFile(text, ReadWholeFile(text) + TextOf(SmallCorpus(5, 125000),
                                                    tessel::BreakMode::PARAGRAPHS));

  RunningProgram run(TesselCommand({"update", text}), options);
  WaitFor(&run, [&temporary] { return !std::filesystem::is_empty(temporary); });
  run.Signal(SIGTERM);
  const TesselOutput ended = run.Wait();
  EXPECT_EQ(ended.signal, SIGTERM) << ended.status << " " << ended.err;
  EXPECT_EQ(ended.err.rfind("tessel update: indexing was cancelled", 0), 0u) << ended.err;
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
  // The session may have stamped the header's times; nothing else changes.
  EXPECT_TRUE(TimelessIndexBytes(DocumentFilesFor(text).index) == index_before);
  EXPECT_TRUE(ReadWholeFile(DocumentFilesFor(text).pointers) == pointers_before);
  const TesselOutput info = RunTessel({"info", text, "--json"});
  EXPECT_NE(info.out.find("\"text_state\": \"appended\""), std::string::npos) << info.out;
  EXPECT_EQ(RunTessel({"update", text}, options).status, 0);
  EXPECT_EQ(RunTessel({"search", text, "first"}).status, 0);
}

TEST(CliFullDisk, AReindexThatRunsOutOfSpaceKeepsTheOldIndex) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  ScratchDir dir;
  SmallFileSystem small(dir.File("small"), "2m");
  if (!small.Error().empty()) GTEST_SKIP() << "cannot mount: " << small.Error();
  const std::string text = dir.File("small") + "/log.txt";
  const Corpus corpus = SmallCorpus(7, 3000);
  const std::string query = QueriesFor(corpus)[8];
  WriteWholeFile(text, TextOf(corpus, tessel::BreakMode::PARAGRAPHS));
  ASSERT_EQ(RunTessel({"index", text, "--mode", "word"}).status, 0);
  const std::string index_before = ReadWholeFile(DocumentFilesFor(text).index);
  const CliSearch before = SearchThroughCli(text, query);
  ASSERT_GT(before.records, 0u);

  small.LeaveRoom(32 * 1024);
  const TesselOutput run = RunTessel({"index", text, "--mode", "word"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("tessel index: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("is the disk full?"), std::string::npos) << run.err;
  small.FreeSpace();
  EXPECT_EQ(TemporaryFiles(dir.File("small")), std::vector<std::string>{});
  EXPECT_TRUE(ReadWholeFile(DocumentFilesFor(text).index) == index_before);
  const CliSearch after = SearchThroughCli(text, query);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.results, before.results);
}

}  // namespace
