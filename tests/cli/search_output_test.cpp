// What search prints beyond the engine's counts: the note that a record-level index searched
// a phrase as "and", snippets that show the hit in every index mode, the ranking, the marks;
// and the smaller commands' output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tessel_runner.h"
#include "support/scratch_dir.h"

namespace {

using namespace tessel_test;

// Puts a blank line between records and a line end after the last: "a b" and "c" become "a
// b\r\n\r\nc\r\n". Empty text marks the first record, so that record must not be empty itself.
std::string Joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += (text.empty() ? "" : "\r\n\r\n") + record;
  return text + "\r\n";
}

// The record numbers of search's text output, in the order printed.
std::vector<uint32_t> PrintedRecords(const std::string& out) {
  // Takes the number at the start of each line after the first. std::stoul throws on a line that
  // starts with none, so search may print nothing but one line for each record here.
  std::vector<uint32_t> records;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the counts
  while (std::getline(lines, line)) records.push_back(std::stoul(line));
  return records;
}

class CliSearchOutput : public ::testing::Test {
 protected:
  // Passes no --break, so the callers depend on blank lines separating records by default, as
  // Joined writes them.
  std::string Indexed(const std::string& name, const std::string& text, const char* mode) {
    const std::string file = dir_.File(name);
    WriteWholeFile(file, text);
    const TesselOutput run = RunTessel({"index", file, "--mode", mode});
    EXPECT_EQ(run.status, 0) << run.err;
    return file;
  }

  ScratchDir dir_;
};

TEST_F(CliSearchOutput, APhraseOnAnIndexWithoutPositionsIsSaidToBeAnAnd) {
  const std::string text = Joined({"the lord said", "lord of the manor"});
  for (const char* mode : {"record", "idf", "word"}) {
    SCOPED_TRACE(mode);
    const std::string file = Indexed(std::string(mode) + ".txt", text, mode);
    // Only a word index keeps positions, so it alone can answer a phrase or a w/ distance exactly
    // and needs no note.
    const bool warned = std::string(mode) != "word";
    for (const char* query : {"\"the lord\"", "lord w/1 the", "lord | \"of the\""}) {
      const TesselOutput run = RunTessel({"search", file, query});
      EXPECT_EQ(run.status, 0) << run.err;
      const size_t note = run.err.find("searched as \"and\"");
      EXPECT_EQ(note != std::string::npos, warned) << query << ": " << run.err;
      if (warned) {
        // The search starts inside the first note, past its own prefix, so any match would be a
        // second note. One query must give only one.
        EXPECT_EQ(run.err.find("tessel search: note:", note), std::string::npos) << run.err;
      }
    }
    // These two words ask for no order or distance, so no mode has anything to warn about.
    const TesselOutput plain = RunTessel({"search", file, "lord the"});
    EXPECT_EQ(plain.err, "");
    // With --json the note is also part of the output itself, where a program that reads only
    // standard output can find it.
    const TesselOutput json = RunTessel({"search", file, "\"the lord\"", "--json"});
    EXPECT_EQ(json.out.find("\"notes\": [\"the index of") != std::string::npos, warned)
        << json.out;
  }
}

// A record-level index knows no positions: the snippet finds the query's words itself.
TEST_F(CliSearchOutput, SnippetsShowTheHitInEveryIndexMode) {
  std::string long_record;
  // Sixty times seven bytes put the hit 420 bytes into the record, so a short snippet taken from
  // the record's start would show nothing but filler.
  for (int i = 0; i < 60; ++i) long_record += "filler ";
  long_record += "please Unsubscribe here";
  const std::string text = "<REC>" + long_record + "<REC>other UNSUBSCRIBED words";
  for (const char* mode : {"record", "idf", "word"}) {
    SCOPED_TRACE(mode);
    const std::string file = dir_.File(std::string(mode) + ".txt");
    WriteWholeFile(file, text);
    ASSERT_EQ(RunTessel({"index", file, "--mode", mode, "--break", "rec"}).status, 0);
    // The first term matches Unsubscribe, the pattern only UNSUBSCRIBED, so each record is found
    // by a different part of the query. Colour is forced because the output is not a terminal.
    const TesselOutput run =
        RunTessel({"search", file, "unsubscribe | unsub*d", "--color", "always"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The escape sequences switch to bold red and back. The word keeps the text's own capitals
    // although the query is in lower case.
    EXPECT_NE(run.out.find("please \033[1;31mUnsubscribe\033[0m here"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("other \033[1;31mUNSUBSCRIBED\033[0m words"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("<REC>"), std::string::npos) << run.out;
    const TesselOutput plain = RunTessel({"search", file, "unsubscribe", "--color", "never"});
    EXPECT_NE(plain.out.find("please Unsubscribe here"), std::string::npos) << plain.out;
  }
}

// Judged by hand: for each query, the records in the order a reader would want them. Records
// dense in the query's words come first, a rare word outweighs a common one, and of two
// records with the same count the shorter one wins.
TEST_F(CliSearchOutput, RankPutsTheRecordsDensestInTheQuerysWordsFirst) {
  const std::string text = Joined({
      "and the lord spake unto moses saying speak unto the children of israel and say",  // 1
      "the lord is my shepherd the lord",                                                // 2
      "lord lord lord god god the lord god of hosts",                                    // 3
      "in the beginning god created the heaven and the earth",                           // 4
      "and god said let there be light and there was light and god saw the light",       // 5
      "blessed be the lord god of israel from everlasting to everlasting amen and amen "
      "and all the people said amen and praised the lord",                                // 6
  });
  // best is only a prefix of the expected order: records printed after it are not judged.
  struct Judged {
    const char* query;
    std::vector<uint32_t> best;  // the first records printed, in this order
  };
  // Records 2 and 6 both hold lord twice, but record 2 has 7 words and record 6 has 24, so record
  // 2 comes first. For "light | god" record 3 has god three times, yet record 5 wins with three
  // times light, a word no other record has.
  const Judged judged[] = {
      {"lord", {3, 2, 6, 1}},    {"lord god", {3, 6}}, {"lord | god", {3}},
      {"light | god", {5, 3}},   {"amen | the", {6}},  {"god ! light", {3, 4, 6}},
  };
  for (const char* mode : {"idf", "word"}) {
    const std::string file = Indexed(std::string(mode) + ".txt", text, mode);
    for (const Judged& j : judged) {
      SCOPED_TRACE(std::string(mode) + ": " + j.query);
      const TesselOutput run = RunTessel({"search", file, j.query, "--rank"});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::vector<uint32_t> printed = PrintedRecords(run.out);
      // Must be an ASSERT: with fewer records printed, the iterator below would run past the end
      // of the vector.
      ASSERT_GE(printed.size(), j.best.size()) << run.out;
      EXPECT_EQ(std::vector<uint32_t>(printed.begin(), printed.begin() + j.best.size()), j.best)
          << run.out;
    }
    // The limit has to apply after the ranking. The first two records with lord in document order
    // are 1 and 2, while the best two are 3 and 2.
    const TesselOutput limited = RunTessel({"search", file, "lord", "--rank", "--limit", "2"});
    EXPECT_EQ(PrintedRecords(limited.out), (std::vector<uint32_t>{3, 2}));
    const TesselOutput json = RunTessel({"search", file, "lord", "--rank", "--json"});
    // Python checks what the text output does not show: the scores never rise from one result to
    // the next, and the last is still above zero.
    const TesselOutput parsed = RunPython(
        "import json, sys\n"
        "r = json.load(sys.stdin)['results']\n"
        "s = [x['score'] for x in r]\n"
        "print([x['record'] for x in r], s == sorted(s, reverse=True) and s[-1] > 0)\n",
        json.out);
    EXPECT_EQ(parsed.out, "[3, 2, 6, 1] True\n") << json.out << parsed.err;
  }
}

TEST_F(CliSearchOutput, IdfJsonGivesTheModeAndWeightsWithoutPositions) {
  const std::string file = Indexed("idf.txt", Joined({"lord lord god", "lord"}), "idf");
  const TesselOutput run = RunTessel({"search", file, "lord", "--json"});
  EXPECT_NE(run.out.find("\"mode\": \"idf\""), std::string::npos) << run.out;
  // The weight is the number of times the word stands in the record, here two in the first one.
  EXPECT_NE(run.out.find("\"hits\": [{\"weight\": 2}]"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("position"), std::string::npos) << run.out;
}

TEST_F(CliSearchOutput, SmallCommandsSayWhatTheyDid) {
  RunOptions words;
  // Words may be split by line ends or by several blanks; the double blank must not produce an
  // empty word.
  words.stdin_bytes = "running\nponies  caresses\n";
  const TesselOutput stem = RunTessel({"stem"}, words);
  EXPECT_EQ(stem.status, 0);
  EXPECT_EQ(stem.out, "running\trun\nponies\tponi\ncaresses\tcaress\n");

  const std::string file = Indexed("one.txt", Joined({"a b", "c"}), "word");
  // A document indexed in one run has a single segment. That is reported as a success, not as an
  // error.
  const TesselOutput optimize = RunTessel({"optimize", file});
  EXPECT_EQ(optimize.status, 0);
  EXPECT_NE(optimize.out.find("one segment, nothing to merge"), std::string::npos)
      << optimize.out;

  const TesselOutput version = RunTessel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tessel ", 0), 0u) << version.out;
}

// Everything written so far to the terminal whose master side is `master`.
std::string ReadTerminal(int master) {
  std::string bytes;
  char buffer[4096];
  // Reading stops at zero or at an error. An error is the usual end here: a drained non-blocking
  // terminal gives EAGAIN, and Linux gives EIO once the other side is closed.
  ssize_t got;
  while ((got = read(master, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

// A pseudo-terminal for a child's standard output or error; what was written to it is read
// back once the child is done.
class Terminal {
 public:
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  // The other side can be opened by its path only after grantpt and unlockpt, so if either fails
  // the master is closed and ok() turns false.
  Terminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ >= 0 && (grantpt(master_) != 0 || unlockpt(master_) != 0)) {
      close(master_);
      master_ = -1;
    }
  }
  ~Terminal() {
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0; }
  // Call only when ok() is true: ptsname returns null for a bad descriptor, and a std::string
  // cannot be made from null.
  std::string path() const { return ptsname(master_); }
  // Call after the child has ended. Nothing is read while it runs, so its output has to fit into
  // the terminal's own buffer.
  std::string Written() const {
    // Without this, a read after the last byte could wait forever if some process still held the
    // other side open.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    return ReadTerminal(master_);
  }

 private:
  // The master side, owned by this object, or -1 when no terminal could be set up.
  int master_;
};

TEST_F(CliSearchOutput, HitsAreMarkedOnATerminalUnlessColourIsTurnedOff) {
  const std::string file = Indexed("text.txt", Joined({"the lord said"}), "word");
  struct Case {
    std::vector<std::string> environment;
    std::string color;
    bool marked;
  };
  // With auto, colour needs a capable TERM and no NO_COLOR; an empty NO_COLOR counts as not set.
  // An explicit always or never decides by itself, even on a dumb terminal.
  const Case cases[] = {
      {{"TERM=xterm"}, "auto", true},        {{"TERM=xterm", "NO_COLOR=1"}, "auto", false},
      {{"TERM=dumb"}, "auto", false},        {{"TERM=dumb"}, "always", true},
      {{"TERM=xterm"}, "never", false},      {{"TERM=xterm", "NO_COLOR="}, "auto", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.back() + " --color " + c.color);
    // A new terminal for each case keeps the output of one run out of the next.
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    RunOptions options;
    options.environment = c.environment;
    options.stdout_path = terminal.path();
    EXPECT_EQ(RunTessel({"search", file, "lord", "--color", c.color}, options).status, 0);
    const std::string shown = terminal.Written();
    // The word must appear in any case, so that a missing mark below means unmarked text and not
    // missing output.
    EXPECT_NE(shown.find("lord"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\033[1;31mlord\033[0m") != std::string::npos, c.marked) << shown;
  }
}

// On a terminal the bar goes to standard error and shows every phase; standard output, and
// both streams elsewhere, get only the one summary line.
TEST_F(CliSearchOutput, ProgressShowsEveryPhaseOnTheTerminalOnly) {
  const std::string file = dir_.File("text.txt");
  WriteWholeFile(file, Joined({"lord god", "light"}));
  const TesselOutput quiet = RunTessel({"index", file});
  EXPECT_EQ(quiet.err, "");
  // The bar redraws its line with carriage returns, so a single one here would betray it.
  EXPECT_EQ(quiet.out.find('\r'), std::string::npos);
  EXPECT_NE(quiet.out.find("MiB/s), 2 records"), std::string::npos) << quiet.out;

  Terminal terminal;
  ASSERT_TRUE(terminal.ok());
  RunOptions options;
  // Only standard error is a terminal in this run. Standard output is still captured, which shows
  // that the bar stays out of it.
  options.stderr_path = terminal.path();
  const TesselOutput shown = RunTessel({"index", file}, options);
  const std::string bar = terminal.Written();
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out.find('\r'), std::string::npos) << shown.out;
  // The bar is redrawn in place, but the terminal hands back all bytes ever written, so phases
  // that were overwritten on the screen can still be found.
  for (const char* phase : {"1/3 reading ", "2/3 merging and writing the index",
                            "3/3 recording the indexed text", " MiB "}) {
    EXPECT_NE(bar.find(phase), std::string::npos) << phase << "\n" << bar;
  }
}

}  // namespace
