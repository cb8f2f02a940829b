// A text that changed since it was indexed is not searched at the wrong places: search, keys
// and info say so, with the command that brings the index up to date, and that command does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/tessel_runner.h"
#include "index_text_file.h"
#include "support/scratch_dir.h"

namespace {

using tessel::DocumentFilesFor;
using namespace tessel_test;

const std::string kText = "The Lord said\r\n\r\nthe lord is good\r\n\r\nlord and god\r\n";

struct ChangeCase {
  const char* name;
  // Changes the document "doc.txt" of dir after it was indexed; gives the text to search.
  std::string (*change)(const ScratchDir& dir);
  int search_status;  // search and keys alike
  int info_status;
  std::string message;     // what the standard error of search, keys and info holds (for
                           // the first two after "tessel COMMAND: "); empty for nothing
  const char* text_state;  // info --json
  const char* remedy;      // the command that makes the text searchable again, or nothing
};

std::string Rewritten(const ScratchDir& dir, const std::string& bytes) {
  WriteWholeFile(dir.File("doc.txt"), bytes);
  return dir.File("doc.txt");
}

const std::string kChanged = "the text has changed since it was indexed: not only by appending";
const std::string kAppended = "the text has changed since it was indexed: text was appended";
// Indexing one of the two would take the index from the other: the advice is to rename one.
const std::string kShared = "whose names differ only in case, share the index";

const ChangeCase kCases[] = {
    {"unchanged", [](const ScratchDir& dir) { return dir.File("doc.txt"); }, 0, 0, "",
     "unchanged", nullptr},
    {"a line inserted at the top",
     [](const ScratchDir& dir) { return Rewritten(dir, "A new first line\r\n" + kText); }, 1, 1,
     kChanged, "changed", "index"},
    {"truncated", [](const ScratchDir& dir) { return Rewritten(dir, kText.substr(0, 20)); }, 1,
     1, kChanged, "changed", "index"},
    {"a letter changed, the size kept",
     [](const ScratchDir& dir) {
       std::string text = kText;
       text.replace(text.find("good"), 4, "gold");
       return Rewritten(dir, text);
     },
     1, 1, kChanged, "changed", "index"},
    {"appended",
     [](const ScratchDir& dir) { return Rewritten(dir, kText + "\r\nthe lord again\r\n"); }, 1,
     1, kAppended, "appended", "update"},
    // The last path component is lower-cased in the index's name: both names share one index.
    {"another text whose name differs only in case",
     [](const ScratchDir& dir) {
       WriteWholeFile(dir.File("Doc.txt"), "An other text\r\n\r\nof the lord\r\n");
       return dir.File("Doc.txt");
     },
     1, 1, kShared, "changed", nullptr},
    {"no record of the indexed text",
     [](const ScratchDir& dir) {
       std::filesystem::remove(DocumentFilesFor(dir.File("doc.txt")).settings);
       return dir.File("doc.txt");
     },
     0, 0, "note: ", "unknown", nullptr},
};

TEST(CliChangedText, SearchKeysAndInfoRefuseATextChangedSinceItWasIndexed) {
  for (const ChangeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteWholeFile(dir.File("doc.txt"), kText);
    ASSERT_EQ(RunTessel({"index", dir.File("doc.txt"), "--mode", "word"}).status, 0);
    const std::string text = c.change(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search", text, "lord"}, {"keys", text}}) {
      const TesselOutput run = RunTessel(args);
      EXPECT_EQ(run.status, c.search_status) << args[0] << "\n" << run.err;
      if (c.message.empty()) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.err.rfind("tessel " + args[0] + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      }
    }
    const TesselOutput info = RunTessel({"info", text});
    EXPECT_EQ(info.status, c.info_status) << info.err;
    if (c.info_status != 0) {
      EXPECT_NE(info.err.find(c.message), std::string::npos) << info.err;
    }
    if (std::string(c.text_state) == "unknown") {
      EXPECT_NE(info.out.find("indexed     not recorded"), std::string::npos) << info.out;
    }
    const TesselOutput json = RunTessel({"info", text, "--json"});
    const TesselOutput state = RunPython(
        "import json, sys\nprint(json.load(sys.stdin)['text_state'], end='')", json.out);
    EXPECT_EQ(state.out, c.text_state) << json.out;
    if (c.remedy == nullptr) continue;
    const TesselOutput remedy = RunTessel({c.remedy, text});
    EXPECT_EQ(remedy.status, 0) << remedy.err;
    const TesselOutput again = RunTessel({"search", text, "lord"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
  }
}

// Both names have one index: indexing the other text would take it from the one indexed.
TEST(CliChangedText, IndexingATextDoesNotTakeTheIndexOfANamesake) {
  ScratchDir dir;
  WriteWholeFile(dir.File("doc.txt"), kText);
  ASSERT_EQ(RunTessel({"index", dir.File("doc.txt")}).status, 0);
  const std::string index = ReadWholeFile(DocumentFilesFor(dir.File("doc.txt")).index);
  WriteWholeFile(dir.File("Doc.txt"), "An other text\r\n");
  const TesselOutput run = RunTessel({"index", dir.File("Doc.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("tessel index: the index " +
                              DocumentFilesFor(dir.File("doc.txt")).index + " is that of " +
                              dir.File("doc.txt") + ", whose name differs only in case",
                          0),
            0u)
      << run.err;
  EXPECT_TRUE(ReadWholeFile(DocumentFilesFor(dir.File("doc.txt")).index) == index);
  EXPECT_EQ(RunTessel({"search", dir.File("doc.txt"), "lord"}).status, 0);
  // Once the texts differ in more than case, each is indexed on its own.
  std::filesystem::rename(dir.File("Doc.txt"), dir.File("Doc-2.txt"));
  EXPECT_EQ(RunTessel({"index", dir.File("Doc-2.txt")}).status, 0);
  EXPECT_EQ(RunTessel({"index", dir.File("doc.txt")}).status, 0);
}

}  // namespace
