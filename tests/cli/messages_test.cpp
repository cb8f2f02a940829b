// What tessel says when something is wrong: a sentence about what the user typed or has to
// do first, then the engine's own message and status; the exit status; and failures the
// client must not pass over (unwritten output, a damaged or mismatched document).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/engine_probe.h"
#include "cli/generated_text.h"
#include "cli/tessel_runner.h"
#include "index_text_file.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel::DocumentFilesFor;
using namespace tessel_test;

// One run of tessel and what it must answer. Most cases leave options out and run with the
// defaults.
struct MessageCase {
  std::vector<std::string> args;
  int exit_status;
  std::string message_start;  // what standard error begins with
  int32_t engine_status;      // shown as "(status N)" after the engine's message; 0 for none
  RunOptions options = {};
};

// The checks are EXPECTs, so one wrong message does not hide the cases after it; the trace names
// the command line that failed.
void ExpectMessages(const std::vector<MessageCase>& cases) {
  for (const MessageCase& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE(shown);
    const TesselOutput run = RunTessel(c.args, c.options);
    EXPECT_EQ(run.status, c.exit_status);
    // rfind with position 0 can match only at the very start, so this tests a prefix. Whatever
    // follows the start of the message is left open.
    EXPECT_EQ(run.err.rfind(c.message_start, 0), 0u) << run.err;
    if (c.engine_status != 0) {
      // The engine's wording is fetched by its status and not copied into the cases, so they hold
      // only tessel's own sentences. A case with status 0 skips this check; it does not demand
      // that the engine's part is absent.
      EXPECT_NE(run.err.find("[engine: " + ProbeMessage(c.engine_status) + " (status " +
                             std::to_string(c.engine_status) + ")]"),
                std::string::npos)
          << run.err;
    }
  }
}

class CliMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Blank lines separate three records, each with the word lord. The damage test below relies on
    // the count of three.
    WriteWholeFile(text_, "The Lord said\r\n\r\nthe lord is good\r\n\r\nlord and god\r\n");
    // A fatal failure in SetUp keeps the test body from running, so no test works on a document
    // that was not indexed.
    ASSERT_EQ(RunTessel({"index", text_, "--mode", "word"}).status, 0);
  }

  ScratchDir dir_;
  // Must stay below dir_: members are initialized in the order of declaration, and this path is
  // made from the directory.
  const std::string text_ = dir_.File("doc.txt");
};

TEST_F(CliMessages, ARejectedQuerySaysWhatIsWrongWithIt) {
  const auto query = [this](const std::string& typed) {
    return std::vector<std::string>{"search", text_, typed};
  };
  const std::string q = "tessel search: the query ";
  // The message repeats the query between quotation marks just as typed, without escaping, so the
  // query "" appears as four quotation marks in a row. The same sentence can go with different
  // engine statuses: both w/ cases say that a number is needed, yet the engine rejects them for
  // different reasons.
  ExpectMessages({
      {query("lord w/ god"), 1, q + "\"lord w/ god\": w/ needs a number", IX_ERR_BAD_PARAMETER},
      {query("lord w/x god"), 1, q + "\"lord w/x god\": w/ needs a number", IX_ERR_HEX_TERM},
      {query("(lord | god"), 1, q + "\"(lord | god\": a \"(\" is not closed", IX_ERR_PARENS},
      {query("lord )"), 1, q + "\"lord )\": a \")\" has no \"(\"", IX_ERR_PARENS},
      {query("\"\""), 1, q + "\"\"\"\": a phrase needs words", IX_ERR_QUOTES},
      {query("\"lord god"), 1, q + "\"\"lord god\": a phrase is not closed", IX_ERR_RIGHT_QUOTE},
      {query("\"lord & god\""), 1, q + "\"\"lord & god\"\": inside a phrase only words",
       IX_ERR_OPERATOR_IN_QUOTE},
      {query("< lord"), 1, q + "\"< lord\": a \"<\" is not closed", IX_ERR_RIGHT_ANGLE},
      {query("lord >"), 1, q + "\"lord >\": a \">\" has no \"<\"", IX_ERR_LEFT_ANGLE},
      {query("lord ^ god"), 1, q + "\"lord ^ god\": \"^\" is no operator here", IX_ERR_QUERY},
      {query("1 - 9"), 1, q + "\"1 - 9\": a dash stands for a range", IX_ERR_QUERY},
      {query("lord & & god"), 1, q + "\"lord & & god\": the query is not well formed",
       IX_ERR_QUERY},
      {query("! ()"), 1, q + "\"! ()\": the query holds no word", IX_ERR_QUERY},
      {query(std::string(1024, 'a')), 1,
       q + "\"" + std::string(1024, 'a') + "\": the query is 1024 characters long", 0},
  });
}

TEST_F(CliMessages, ADocumentThatCannotBeSearchedSaysWhatToDo) {
  const std::string fresh = dir_.File("fresh.txt");
  const std::string missing = dir_.File("missing.txt");
  WriteWholeFile(fresh, "not indexed yet\n");
  const std::string not_indexed =
      fresh + " is not indexed yet: index it first: tessel index " + fresh;
  // The directory is never created, so an indexing run that needs temporary files has nowhere to
  // put them.
  RunOptions no_temporary_directory;
  no_temporary_directory.environment = {"TMPDIR=" + dir_.File("no-such-dir")};
  // The index case stands after the three that need the text not to be indexed, so whatever it
  // leaves behind cannot change their answers. A bad option value exits with 2, the other failures
  // with 1.
  ExpectMessages({
      {{"search", fresh, "lord"}, 1, "tessel search: " + not_indexed, IX_ERR_FILE_NOT_FOUND},
      {{"keys", fresh}, 1, "tessel keys: " + not_indexed, IX_ERR_FILE_NOT_FOUND},
      {{"optimize", fresh}, 1, "tessel optimize: " + not_indexed, IX_ERR_FILE_NOT_FOUND},
      {{"search", missing, "lord"}, 1, "tessel search: there is no text " + missing,
       IX_ERR_FILE_NOT_FOUND},
      {{"index", fresh}, 1, "tessel index: ", IX_ERR_GENERAL, no_temporary_directory},
      {{"search", text_, "lord", "--limit", "99999999999"}, 2,
       "tessel search: --limit 99999999999 is too large", 0},
  });
  // The case above pins only the start of this message, so the run is repeated to see that it
  // names the TMPDIR setting at fault.
  const TesselOutput run = RunTessel({"index", fresh}, no_temporary_directory);
  EXPECT_NE(run.err.find("TMPDIR=" + dir_.File("no-such-dir") + ", does not exist"),
            std::string::npos)
      << run.err;
}

TEST_F(CliMessages, OutputThatCannotBeWrittenFailsTheCommand) {
  RunOptions full;
  // On Linux every write to this device fails with "No space left on device". Output short enough
  // to stay in a buffer meets that error only when it is flushed, so these small commands must
  // check the flush too.
  full.stdout_path = "/dev/full";
  // The first element spells out its type, and the braced lists after it take theirs from it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"search", text_, "lord"}, {"keys", text_}, {"info", text_},
        {"stem", "running"}, {"--version"}}) {
    const TesselOutput run = RunTessel(args, full);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err.rfind("tessel: writing the output failed: No space left on device", 0), 0u)
        << run.err;
  }
}

// While one run indexes a document, a second is refused and changes nothing.
TEST_F(CliMessages, ASecondIndexingRunOfADocumentIsRefused) {
  const tessel::DocumentFileSet files = DocumentFilesFor(text_);
  // The test plays the other run by holding an exclusive lock on the settings file. An flock lock
  // belongs to this opening of the file, so a tessel process that opens the file itself is shut
  // out.
  const int held = open(files.settings.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::string index = ReadWholeFile(files.index);
  // The text grows first, so that a run which ignored the lock would have something new to index
  // and would change the index file.
  WriteWholeFile(text_, ReadWholeFile(text_) + "\r\n\r\nmore words\r\n");
  const std::string busy = "another tessel index or update of " + text_ + " is running";
  ExpectMessages({
      {{"index", text_}, 1, "tessel index: " + busy, 0},
      {{"update", text_}, 1, "tessel update: " + busy, 0},
  });
  EXPECT_EQ(ReadWholeFile(files.index), index);
  // Closing the descriptor gives up the lock. The update then succeeds, which shows that the lock
  // alone caused the refusals.
  close(held);
  EXPECT_EQ(RunTessel({"update", text_}).status, 0);
}

// A document whose files no longer agree is reported, not searched at the wrong places.
TEST_F(CliMessages, ADamagedDocumentIsReported) {
  const tessel::DocumentFileSet files = DocumentFilesFor(text_);
  const std::string index = ReadWholeFile(files.index);
  const std::string pointers = ReadWholeFile(files.pointers);
  // Three records of four bytes each.
  ASSERT_EQ(pointers.size(), 12u);

  // Four bytes leave one record in the pointer file while the index still counts three. Each kind
  // of damage is undone before the next, so every message comes from one cause.
  WriteWholeFile(files.pointers, pointers.substr(0, 4));
  ExpectMessages({
      {{"search", text_, "lord"}, 1, "tessel search: the pointer file " + files.pointers +
                                         " holds 1 records but the index 3", 0},
      {{"info", text_}, 1, "tessel info: the pointer file " + files.pointers +
                               " holds 1 records but the index 3", 0},
  });
  WriteWholeFile(files.pointers, pointers);

  WriteWholeFile(files.index, index.substr(0, index.size() - 100));
  ExpectMessages({{{"info", text_}, 1, "tessel info: the index is truncated", 0}});
  WriteWholeFile(files.index, index);

  // Only the text goes; its index files stay. The JSON form still prints its object then, with
  // null for the size that cannot be read.
  std::filesystem::rename(text_, text_ + ".away");
  ExpectMessages({{{"info", text_}, 1, "tessel info: the text " + text_ + " is missing", 0}});
  const TesselOutput json = RunTessel({"info", text_, "--json"});
  EXPECT_NE(json.out.find("\"text_bytes\": null"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("is missing"), std::string::npos) << json.out;
}

}  // namespace
