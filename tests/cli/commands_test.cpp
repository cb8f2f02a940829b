// The subcommands' usage and failures (exit status 2 for bad usage, 1 with the engine's
// message for a failed operation), and keys, info and stem against the engine.
#include <gtest/gtest.h>

#include <sstream>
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

// Each test gets a scratch directory of its own holding a freshly indexed 50-record document, so a
// test may damage or add files without disturbing another. The fixed seed gives every test the
// same corpus. dir_ must stay declared before text_, because members are initialised in
// declaration order and text_ is built from dir_. A failed ASSERT in SetUp keeps the test body
// from running.
class CliCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = SmallCorpus(31, 50);
    WriteWholeFile(text_, TextOf(corpus_, tessel::BreakMode::PARAGRAPHS));
    const TesselOutput run = RunTessel({"index", text_, "--mode", "word"});
    ASSERT_EQ(run.status, 0) << run.err;
  }

  ScratchDir dir_;
  const std::string text_ = dir_.File("doc.txt");
  Corpus corpus_;
};

TEST_F(CliCommands, BadUsageExitsTwoWithTheSynopsis) {
  // Each row breaks one rule: a missing or surplus argument, an unknown command or option, or a
  // value out of range. 99999999999 is all digits but exceeds 4294967295, the largest unsigned
  // 32-bit value, so it covers overflow where "ten" covers non-numbers. The document is already
  // indexed, so status 2 here cannot come from a missing index.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"index"},
      {"index", text_, "--mode", "sentence"},
      {"index", text_, "--break", "line"},
      {"index", text_, "--mode"},
      {"index", text_, "other.txt"},
      {"search", text_},
      {"search", text_, "a", "--limit", "0"},
      {"search", text_, "a", "--limit", "ten"},
      {"search", text_, "a", "--colour"},
      {"search", text_, "a", "--count=yes"},
      {"keys", text_, "a*", "b*"},
      {"info"},
      {"update", text_, "more"},
      {"optimize"},
      {"stem", std::string(256, 'a')},
      {"search", text_, "a", "--limit", "99999999999"},
      {"search", text_, "a", "--color", "sometimes"},
  };
  for (const auto& args : cases) {
    const TesselOutput run = RunTessel(args);
    // The joined arguments label a failure, since all rows share the same expectations.
    std::string shown;
    for (const auto& arg : args) shown += " " + arg;
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_NE(run.err.find("tessel"), std::string::npos) << shown;
    // Usage errors must leave standard output empty, so that a script reading it never takes the
    // synopsis for results.
    EXPECT_EQ(run.out, "") << shown;
  }
}

TEST_F(CliCommands, HelpExitsZeroForTheProgramAndEachCommand) {
  const TesselOutput overview = RunTessel({"--help"});
  EXPECT_EQ(overview.status, 0);
  for (const char* command :
       {"index", "update", "search", "keys", "info", "optimize", "stem", "check"}) {
    // The two leading spaces and the trailing one tie the match to an entry in the command list,
    // so "index" is not satisfied by a longer word.
    EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const TesselOutput help = RunTessel({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    // rfind with position 0 can match only at the start, so this is a starts-with test: the usage
    // line has to come first in the help.
    EXPECT_EQ(help.out.rfind(std::string("usage: tessel ") + command, 0), 0u) << help.out;
  }
}

// The engine's own message for the status names the failure, whichever command met it.
TEST_F(CliCommands, AMissingDocumentExitsOneWithTheEnginesMessage) {
  const std::string missing = dir_.File("missing.txt");
  // index fails on the text file itself, while the other three fail on the index that was never
  // built, hence the two different codes.
  const std::vector<std::pair<std::vector<std::string>, int32_t>> cases = {
      {{"index", missing}, IX_ERR_OPEN},
      {{"search", missing, "word"}, IX_ERR_FILE_NOT_FOUND},
      {{"keys", missing}, IX_ERR_FILE_NOT_FOUND},
      {{"optimize", missing}, IX_ERR_FILE_NOT_FOUND},
  };
  for (const auto& [args, status] : cases) {
    const TesselOutput run = RunTessel(args);
    EXPECT_EQ(run.status, 1) << args[0];
    // The expected wording is fetched from the engine through ProbeMessage, so this test keeps no
    // copy of the message to fall out of step.
    EXPECT_NE(run.err.find(ProbeMessage(status)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(status " + std::to_string(status) + ")"), std::string::npos)
        << run.err;
  }
  // These two commands are held only to exit status 1 and to naming the file, not to an engine
  // message or status number.
  for (const char* command : {"info", "update"}) {
    const TesselOutput run = RunTessel({command, missing});
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_NE(run.err.find("missing.txt"), std::string::npos) << run.err;
  }
}

// One "key records hits" triple per line.
std::vector<ProbeKey> ParseKeys(const std::string& out) {
  std::vector<ProbeKey> keys;
  std::istringstream lines(out);
  ProbeKey key;
  std::string records_word, hits_word;
  // The two word variables swallow the labels after the counts, as in "beta 2 records 3 hits".
  // Reading stops at the first group that does not fit this shape, so unexpected output yields a
  // shorter list and fails the comparison in the caller.
  while (lines >> key.key >> key.records >> records_word >> key.hits >> hits_word) {
    keys.push_back(key);
  }
  return keys;
}

TEST_F(CliCommands, KeysListsTheDictionaryInKeyOrderWithItsCounts) {
  const std::vector<ProbeKey> all = ProbeKeys(DocumentFilesFor(text_).index);
  // More than ten keys makes the begin() + 3 range and the middle key below valid, and makes a
  // limit of 3 really cut the list.
  ASSERT_GT(all.size(), 10u);
  const TesselOutput run = RunTessel({"keys", text_});
  EXPECT_EQ(run.status, 0);
  // Vector equality compares order as well as keys and counts, so a correct set in another order
  // fails.
  EXPECT_EQ(ParseKeys(run.out), all);

  const TesselOutput limited = RunTessel({"keys", text_, "--limit", "3"});
  EXPECT_EQ(ParseKeys(limited.out), std::vector<ProbeKey>(all.begin(), all.begin() + 3));

  // Taking the prefix from a key in the middle of the dictionary guarantees at least one match,
  // and the expected list is filtered from the engine's keys in their own order.
  const std::string prefix = all[all.size() / 2].key.substr(0, 2);
  std::vector<ProbeKey> matching;
  for (const ProbeKey& key : all) {
    if (key.key.rfind(prefix, 0) == 0) matching.push_back(key);
  }
  // The pattern is sent in upper case while the expected keys match the prefix as stored, so this
  // passes only if keys ignores the pattern's case.
  std::string upper = prefix;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ParseKeys(RunTessel({"keys", text_, upper + "*"}).out), matching);
  std::vector<ProbeKey> ending_in_a;
  for (const ProbeKey& key : all) {
    if (key.key.back() == 'a') ending_in_a.push_back(key);
  }
  EXPECT_EQ(ParseKeys(RunTessel({"keys", text_, "*a"}).out), ending_in_a);
  // A pattern that matches nothing must print nothing at all, not even a notice on standard
  // output.
  EXPECT_EQ(RunTessel({"keys", text_, "zzzz*"}).out, "");
}

TEST_F(CliCommands, InfoShowsTheHeaderTheSegmentsAndTheSizeAgainstTheText) {
  const TesselOutput run = RunTessel({"info", text_});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each fragment is searched for separately, so the order of the lines in the output is left
  // free. The 50 records are the fixture's corpus size.
  for (const std::string& expected :
       {std::string("mode        word"), std::string("segments    1, first at 4204"),
        std::string("copies agree"), std::string("% of the text"),
        "pointers    " + DocumentFilesFor(text_).pointers + ", 50 records",
        std::string("total records 50")}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
  // Only the .ix file is written, with no junk.txt beside it. Its 5000 bytes reach past both
  // header copies, at 4100 and 4152, so the file is refused for its content and not merely for
  // being short.
  WriteWholeFile(dir_.File("junk.txt.ix"), std::string(5000, 'x'));
  const TesselOutput junk = RunTessel({"info", dir_.File("junk.txt")});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.err.find("not an index file"), std::string::npos) << junk.err;
}

TEST_F(CliCommands, StemPrintsTheEnginesStemOfEachWord) {
  const std::vector<std::string> words = {"running", "indexes", "caresses", "ponies", "a"};
  std::vector<std::string> args = {"stem"};
  args.insert(args.end(), words.begin(), words.end());
  const TesselOutput run = RunTessel(args);
  EXPECT_EQ(run.status, 0);
  // The expected output is built from the library's own stemmer, one "word, tab, stem" line per
  // argument in argument order, so the test fixes the format and not the stemming rules.
  std::string expected;
  for (const std::string& word : words) {
    char stem[256] = {};
    ixStemEnglishWord(stem, word.c_str());
    expected += word + "\t" + stem + "\n";
  }
  EXPECT_EQ(run.out, expected);
}

// check exits 0 on an intact document, 1 once a byte of its index or pointer file is wrong,
// 2 when there is no index to read; --json --dump parses and holds the keys' postings.
TEST_F(CliCommands, CheckExitsByWhatItFindsAndDumpsThePostings) {
  const std::string text = dir_.File("checked.txt");
  // The blank line splits this into two records of two words each, with "beta" in both so that its
  // key has more than one posting.
  WriteWholeFile(text, "alpha beta\r\n\r\nbeta \"gamma\"\n");
  ASSERT_EQ(RunTessel({"index", text, "--mode", "word"}).status, 0);
  const TesselOutput clean = RunTessel({"check", text, "--json", "--dump"});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  const TesselOutput parsed = RunPython(
      "import json, sys\n"
      "d = json.load(sys.stdin)\n"
      "print(d['status'], d['records'], d['index']['62657461'], d['word_counts'])\n",
      clean.out);
  // The dump names a key by the hex of its bytes, and 62657461 is "beta". Its postings are record
  // and position pairs: second word of record 1, then first word of record 2. The last list holds
  // the word count of each record.
  EXPECT_EQ(parsed.out, "clean 2 [[1, 2], [2, 1]] [2, 2]\n") << clean.out << parsed.err;

  const std::string pointers = DocumentFilesFor(text).pointers;
  std::string entries = ReadWholeFile(pointers);
  // One byte is overwritten and the file keeps its length, so check has to look at the values of
  // the entries to notice. The index is not rebuilt afterwards, which would replace the damage.
  entries[4] = '\x7f';
  WriteWholeFile(pointers, entries);
  const TesselOutput damaged = RunTessel({"check", text});
  EXPECT_EQ(damaged.status, 1) << damaged.out;
  EXPECT_NE(damaged.out.find("past the end of the"), std::string::npos) << damaged.out;

  const TesselOutput missing = RunTessel({"check", dir_.File("none.txt")});
  EXPECT_EQ(missing.status, 2) << missing.out;
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

// Quotes, backslashes, control bytes, UTF-8 and bytes of other encodings in a record all
// come through --json as a string a JSON parser reads back.
TEST_F(CliCommands, JsonParsesWhateverBytesTheTextHolds) {
  const std::string text = dir_.File("bytes.txt");
  // The bytes c3 a9 are valid UTF-8, while the lone ef before "v" is not, so the snippet has to
  // cope with both in one string.
  WriteWholeFile(text, "Say \"target\" \\ back\tslash caf\xc3\xa9 na\xefve\x01");
  ASSERT_EQ(RunTessel({"index", text, "--mode", "word"}).status, 0);
  const TesselOutput run = RunTessel({"search", text, "target", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const TesselOutput parsed = RunPython(
      "import json, sys\n"
      "r = json.load(sys.stdin)['results'][0]\n"
      "print(json.dumps([r['record'], r['snippet'], r['hits']]))\n",
      run.out);
  ASSERT_EQ(parsed.status, 0) << run.out << parsed.err;
  // The tab comes back as a space, the final 01 byte is gone, and the lone ef byte is read as
  // U+00EF. json.dumps escapes non-ASCII characters by default, so the comparison does not depend
  // on the console's encoding. "target" is the second word, hence position 2.
  EXPECT_EQ(parsed.out,
            "[1, \"Say \\\"target\\\" \\\\ back slash caf\\u00e9 na\\u00efve\", "
            "[{\"position\": 2, \"weight\": 1}]]\n");
}

TEST_F(CliCommands, SearchSnippetsShowTheHitRecordsText) {
  const std::string word = corpus_[7][0];
  const TesselOutput run = RunTessel({"search", text_, word, "--limit", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The word opens record 8 but may also occur in an earlier record, so the engine is asked which
  // record comes first.
  const ProbeResult engine = ProbeQuery(DocumentFilesFor(text_).index, word);
  ASSERT_FALSE(engine.hits.empty());
  const uint32_t first = std::get<0>(engine.hits.front());
  // Record numbers start at 1 and corpus_ is indexed from 0, so record 8 is corpus_[7]. The first
  // letter is then raised because TextOf capitalised it in the file.
  std::string capitalised = corpus_[first - 1][0];
  capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
  EXPECT_NE(run.out.find(std::to_string(first) + "  " + capitalised), std::string::npos)
      << run.out;
}

}  // namespace
