/*
 * Checks the indexing of a text file from end to end: the names of the files beside the text, the
 * reading of record pointers, and the index that the engine then opens. Most tests build a text in
 * a ScratchDir, run IndexTextFile with a Manager, and look at the results afresh, through the
 * helpers or the files themselves. Expected answers come from small hand-written tables or, for
 * generated text, from a separate run of the scanner. GenerateDocument supplies the large inputs,
 * RecordsInIndex counts records in a manager of its own, and RecordsFound needs a manager that
 * already has a retrieval session running.
 */
#include "index_text_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "indexed_text.h"
#include "prepared_query.h"
#include "scan_recorder.h"
#include "support/corpus.h"
#include "support/index_manager.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel::BreakMode;
using tessel::DocumentFilesFor;
using tessel::DocumentFileSet;
using tessel::IndexTextFile;
using tessel_test::Corpus;
using tessel_test::ReadWholeFile;
using tessel_test::ScanFile;
using tessel_test::ScanRecorder;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;
namespace fs = std::filesystem;

constexpr BreakMode P = BreakMode::PARAGRAPHS;
constexpr BreakMode R = BreakMode::REC_DELIMITER;

using tessel_test::Manager;

// The number of records the engine finds in the index, or 0 when it cannot be read.
uint32_t RecordsInIndex(const std::string& index) {
  // A manager of its own keeps this check apart from the caller's. Each step after the opening
  // runs only if the one before it gave 0, so a failure anywhere ends as 0 records. Even an empty
  // text is indexed as one record, so a caller expecting a count can't mistake a failure for
  // success.
  Manager manager;
  int32_t status = 0;
  uint32_t records = 0;
  ixOpenIndex(manager.get(), index.c_str(), &status);
  if (status == 0) ixStartRetrievalSession(manager.get(), &status);
  if (status == 0) ixNumberOfRecordsInIndex(manager.get(), &records, &status);
  return status == 0 ? records : 0;
}

// Only ASCII letters of the last path component are lowered: "Dir.D/Sub/" keeps its capitals, and
// the two bytes C3 84 stay as they are while the Z after them becomes z. The suffix is added after
// the whole name, so "Book.TXT" gives "book.txt.ix" and not "book.ix".
TEST(DocumentFiles, AppendSuffixesAndLowerCaseOnlyTheFileName) {
  struct Case {
    const char* text;
    const char* index;
    const char* pointers;
    const char* settings;
  };
  const Case cases[] = {
      {"/Data/Book.TXT", "/Data/book.txt.ix", "/Data/book.txt.ptr", "/Data/book.txt.set"},
      {"Book.TXT", "book.txt.ix", "book.txt.ptr", "book.txt.set"},
      {"Dir.D/Sub/NOTES", "Dir.D/Sub/notes.ix", "Dir.D/Sub/notes.ptr", "Dir.D/Sub/notes.set"},
      {"/x/\xc3\x84Z.txt", "/x/\xc3\x84z.txt.ix", "/x/\xc3\x84z.txt.ptr", "/x/\xc3\x84z.txt.set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DocumentFileSet files = DocumentFilesFor(c.text);
    // The text keeps its own spelling, since on a file system that tells case apart the lowered
    // name would be another file.
    EXPECT_EQ(files.text, c.text);
    EXPECT_EQ(files.index, c.index);
    EXPECT_EQ(files.pointers, c.pointers);
    EXPECT_EQ(files.settings, c.settings);
  }
}

TEST(DocumentFiles, PointerFileGivesOneRecordPerEntry) {
  // An entry takes four bytes and a partial one at the end isn't counted: 7 bytes give 1 record, 3
  // give 0. Zero bytes are the exception and give 1.
  const std::pair<uint64_t, uint32_t> counts[] = {{0, 1}, {3, 0}, {4, 1}, {7, 1}, {8, 2},
                                                  {4000, 1000}};
  for (const auto& [bytes, records] : counts) {
    EXPECT_EQ(tessel::RecordCountOfPointerFile(bytes), records) << bytes << " bytes";
  }
  ScratchDir dir;
  std::vector<uint32_t> entries;
  // The length is given because the literal holds zero bytes, at the first of which a plain
  // conversion would stop. The 13 bytes are three little-endian entries, 01 02 03 04 being
  // 0x04030201, and one byte over that must be dropped.
  WriteWholeFile(dir.File("p"), std::string("\0\0\0\0\x08\0\0\0\x01\x02\x03\x04\x05", 13));
  ASSERT_TRUE(tessel::ReadRecordPointers(dir.File("p"), &entries));
  EXPECT_EQ(entries, (std::vector<uint32_t>{0, 8, 0x04030201}));
  // The vector still holds three entries here, so the result {0} also shows that reading replaces
  // the old content instead of adding to it.
  WriteWholeFile(dir.File("empty"), "");
  ASSERT_TRUE(tessel::ReadRecordPointers(dir.File("empty"), &entries));
  EXPECT_EQ(entries, (std::vector<uint32_t>{0}));
  // A missing file is a failure, unlike an empty one, which stands for a single record at offset
  // 0.
  EXPECT_FALSE(tessel::ReadRecordPointers(dir.File("missing"), &entries));
}

// Intact entries give the bytes up to the next entry, or to the end of the text for the last
// record, which alone is cut at the reading limit (its full length is kept); damaged ones
// never lead outside the text nor wrap a length around.
TEST(DocumentFiles, RecordPlacesStayInsideTheText) {
  constexpr uint32_t kLast = tessel::kMaxLastRecordBytes;
  // A start past the text is moved to its end: 4000 in a text of 16 bytes becomes 16 with length
  // 0. A next entry before the start gives 0, where 10 - 30 in unsigned arithmetic would be over
  // four billion.
  const struct {
    const char* what;
    uint32_t start;
    // No value marks the last record, whose end comes from text_bytes instead.
    std::optional<uint32_t> next;
    // Needs 64 bits: a text may pass 4 GiB though its entries can't. For the start 0xFFFFFFF0 and
    // the size 0x100000010 the length is 0x20, which a size cut to 32 bits would lose.
    uint64_t text_bytes;
    uint32_t place_start;
    uint32_t place_length;
    // Differs from place_length in just one case, the last record beyond the reading limit:
    // 40000000 - 100 = 39999900 in full, but kLast to read.
    uint64_t full_length;
  } cases[] = {
      {"a record between its entries", 8, 12, 20, 8, 4, 4},
      {"the last record to the end of the text", 12, std::nullopt, 20, 12, 8, 8},
      {"an empty record", 8, 8, 20, 8, 0, 0},
      {"a last record beyond the reading limit", 100, std::nullopt, 40000000, 100, kLast,
       39999900},
      {"a record between entries beyond the limit", 100, 40000000, 50000000, 100, 39999900,
       39999900},
      {"a last record of a text beyond 4 GiB", 0xFFFFFFF0u, std::nullopt, 0x100000010u,
       0xFFFFFFF0u, 0x20, 0x20},
      {"a next entry before the start", 30, 10, 50, 30, 0, 0},
      {"a next entry past the text", 8, 4000, 16, 8, 8, 8},
      {"a start past the text", 4000, 12, 16, 16, 0, 0},
      {"a last record starting past the text", 4000, std::nullopt, 16, 16, 0, 0},
      {"the largest entries", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
  };
  for (const auto& c : cases) {
    const tessel::RecordPlace place = tessel::PlaceOfRecord(c.start, c.next, c.text_bytes);
    EXPECT_EQ(place.start, c.place_start) << c.what;
    EXPECT_EQ(place.length, c.place_length) << c.what;
    EXPECT_EQ(place.full_length, c.full_length) << c.what;
  }
}

// A document-like text: sentences of words from a small vocabulary, capitalised, with
// punctuation, wrapped lines, words with bytes above 127, paragraphs parted in every way a
// paragraph break can be written, and "<REC>" delimiters between some paragraphs.
std::string GenerateDocument(uint32_t seed, size_t bytes) {
  static const char* kSyllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po",
                                     "de", "an", "el", "or", "us", "im", "ve", "zo"};
  static const char* kParagraphBreaks[] = {"\r\n\r\n", "\n\t", "\r\n     ", "\n      ",
                                           "\n\n\n\n", "\r\n\t"};
  // The repeated single space makes it the likeliest separator, 3 in 10.
  static const char* kPunctuation[] = {" ", " ", " ", ", ", "; ", " - ", " '", "\r\n", " (", ") "};
  // One seed gives the same text on every run with the same standard library. The distributions
  // aren't fixed by the standard, so another library may give another text, and tests shouldn't
  // rely on exact words or counts.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<size_t> syllable(0, std::size(kSyllables) - 1);
  std::uniform_int_distribution<size_t> syllables(1, 4);
  std::string text;
  // The size is checked between paragraphs only, so the text ends with a whole paragraph and may
  // be somewhat longer than asked.
  while (text.size() < bytes) {
    const int paragraph_sentences = 1 + percent(random) % 6;
    for (int s = 0; s < paragraph_sentences; ++s) {
      const int words = 3 + percent(random) % 15;
      for (int w = 0; w < words; ++w) {
        std::string word;
        for (size_t i = syllables(random); i > 0; --i) word += kSyllables[syllable(random)];
        // Subtracting 32 turns a lower-case ASCII letter into its capital. This has to come before
        // the two lines below, which may put other bytes into the word; the syllables all start
        // with such a letter.
        if (w == 0) word[0] = static_cast<char>(word[0] - 32);
        // A syllable has two letters, so position 1 exists. The lone byte E9 before an ASCII
        // letter isn't valid UTF-8, which makes the text one in a single-byte encoding.
        if (percent(random) == 0) word.insert(word.begin() + 1, '\xe9');
        // Replaces the whole word, at times the capitalised first one, with a number from 0 to 99
        // * 37 = 3663.
        if (percent(random) == 0) word = std::to_string(percent(random) * 37);
        text += word;
        text += w + 1 < words ? kPunctuation[percent(random) % std::size(kPunctuation)] : ". ";
      }
    }
    text += kParagraphBreaks[percent(random) % std::size(kParagraphBreaks)];
    if (percent(random) < 30) text += "<REC>";
  }
  return text;
}

TEST(IndexTextFile, IndexesAGeneratedTextAsTheScannerSplitsIt) {
  ScratchDir dir;
  const std::string text_file = dir.File("Generated.TXT");
  const std::string text = GenerateDocument(7, 3 << 20);
  WriteWholeFile(text_file, text);
  const DocumentFileSet files = DocumentFilesFor(text_file);
  for (BreakMode break_mode : {P, R}) {
    ScanRecorder recorder;
    // The scan without the engine gives the expected records and pointer file. It depends on the
    // break mode alone, so one scan serves both index modes.
    const tessel_test::ScanOutcome scanned =
        ScanFile(text_file, dir.File("scanned.ptr"), break_mode, &recorder);
    ASSERT_EQ(scanned.status, 0);
    // Guards against a comparison that passes because the text was hardly split.
    ASSERT_GT(recorder.records.size(), 1000u);
    for (int32_t index_mode : {RECORD_MODE, WORD_MODE}) {
      SCOPED_TRACE(testing::Message() << "break mode " << static_cast<int>(break_mode)
                                      << ", index mode " << index_mode);
      // The four runs write to the same index and pointer files, so from the second on they also
      // show that files of an earlier run are replaced.
      Manager manager;
      std::vector<std::pair<uint64_t, uint64_t>> progress;
      int32_t status = -1;
      // A success must clear what the caller's string held.
      std::string message = "stale";
      IndexTextFile(manager.get(), text_file, index_mode, break_mode, &status, &message,
                    [&progress](uint64_t done, uint64_t total) {
                      progress.emplace_back(done, total);
                    });
      ASSERT_EQ(status, 0) << message;
      EXPECT_EQ(message, "");
      ASSERT_FALSE(progress.empty());
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
      EXPECT_EQ(progress.back(), std::make_pair(uint64_t{text.size()}, uint64_t{text.size()}));

      // Compared as a bool, so that a mismatch doesn't print both binary files.
      EXPECT_TRUE(ReadWholeFile(files.pointers) == ReadWholeFile(dir.File("scanned.ptr")));
      EXPECT_EQ(RecordsInIndex(files.index), recorder.records.size());
      std::string report;
      EXPECT_TRUE(tessel_test::IndexHolds(files.index, recorder.records, index_mode, &report))
          << report;
    }
  }
}

// The records holding a hit of query, prepared and converted as readwell and tessel do.
std::vector<uint32_t> RecordsFound(void* manager, const std::string& query) {
  const std::string prepared = tessel::PrepareQuery(query);
  // ixConvertQuery isn't told the size of the buffer, so the room must be there beforehand: four
  // bytes for each byte of the prepared query and one for the terminator, 41 for a query of 10.
  std::string converted(4 * prepared.size() + 1, '\0');
  ixConvertQuery(prepared.c_str(), converted.data());
  int32_t status = 0;
  void* vector = ixProcessQuery(manager, "|&!", converted.c_str(), &status);
  std::vector<uint32_t> records;
  uint32_t record = 0, word = 0, weight = 0;
  if (status >= 0) ixVectorCurrentHit(vector, &record, &word, &weight, &status);
  // Any status other than IX_OK ends the walk, be it the end of the hits or an error, so a failing
  // query shows as missing records.
  while (status == IX_OK) {
    // Drops repeats only when they follow one another: hits in records 1, 1, 3 give {1, 3}. It
    // relies on the hits coming in record order.
    if (records.empty() || records.back() != record) records.push_back(record);
    ixVectorNextHit(vector, &record, &word, &weight, &status);
  }
  ixDeleteResultVector(vector, &status);
  return records;
}

// Reports over a whole run on a real index of a few MiB: reading, then finishing the index,
// whose share moves on while the engine merges and writes, then the end, the only report of 1.
// A run cancelled while it merges never reports the end. Reports come every millisecond here
// so that the engine's finishing step, short on a small text, has several.
TEST(IndexTextFile, ReportsEveryStepOfTheRunUpToItsEnd) {
  using Step = tessel::IndexingEstimate::Step;
  ScratchDir dir;
  const std::string text_file = dir.File("book.txt");
  const std::string text = GenerateDocument(11, 4 << 20);
  const size_t first_part = text.find(". ", text.size() / 2) + 2;  // ends between two words
  const struct {
    const char* what;
    bool appended;
    bool cancel_while_merging;
  } cases[] = {{"a new index", false, false},
               {"the appended bytes", true, false},
               {"cancelled while merging", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Manager manager;
    int32_t status = -1;
    std::string message;
    // In the appended case the text first ends at first_part and is indexed so; the full text
    // written afterwards begins with the same bytes, so only the rest is new.
    WriteWholeFile(text_file, c.appended ? text.substr(0, first_part) : text);
    if (c.appended) {
      IndexTextFile(manager.get(), text_file, WORD_MODE, BreakMode::PARAGRAPHS, &status, &message);
      ASSERT_EQ(status, 0) << message;
      WriteWholeFile(text_file, text);
    }
    // The control keeps a pointer to this flag, so it has to outlive the run.
    std::atomic<bool> cancel{false};
    std::vector<tessel::IndexingReport> reports;
    tessel::IndexingControl control;
    control.report = [&reports](const tessel::IndexingReport& report) {
      reports.push_back(report);
    };
    control.report_interval = std::chrono::milliseconds(1);
    control.cancel = &cancel;
    if (c.cancel_while_merging) control.merging = [&cancel] { cancel = true; };
    uint32_t added = 0;
    if (c.appended) {
      tessel::IndexAppendedText(manager.get(), text_file, &status, &message, &added, control);
    } else {
      IndexTextFile(manager.get(), text_file, WORD_MODE, BreakMode::PARAGRAPHS, &status,
                    &message, control);
    }
    // Success is expected exactly when nothing was cancelled.
    EXPECT_EQ(status == 0, !c.cancel_while_merging) << message;

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().step, Step::READING);
    std::vector<double> finishing;
    for (size_t i = 0; i < reports.size(); ++i) {
      const tessel::IndexingReport& report = reports[i];
      if (i > 0) {
        EXPECT_GE(report.step, reports[i - 1].step) << i;
        EXPECT_GE(report.share, reports[i - 1].share) << i;
      }
      EXPECT_EQ(report.share == 1.0, report.step == Step::DONE) << i;
      EXPECT_LE(report.share, 1.0) << i;
      if (report.step == Step::FINISHING) finishing.push_back(report.share);
    }
    EXPECT_EQ(reports.back().step, c.cancel_while_merging ? Step::FINISHING : Step::DONE);
    // Holds for the cancelled run too, as the text has been read to its end before merging starts.
    EXPECT_EQ(reports.back().bytes_done, reports.back().bytes_total);
    // With fewer than two reports, front and back would be the same one or none, and the
    // comparison below would say nothing.
    ASSERT_GE(finishing.size(), 2u);
    EXPECT_GT(finishing.back(), finishing.front()) << "the share moved while the engine merged";
  }
}

TEST(IndexTextFile, FindsUtf8WordsAndSplitWordsOfAUnixText) {
  ScratchDir dir;
  const std::string text_file = dir.File("letters.txt");
  // The literal is split after \x9F because the hex escape would otherwise take in the letter e.
  // Blank lines part the records; the last two lines are joined by a plain newline and so form
  // record 4 together.
  WriteWholeFile(text_file,
                 "Herr M\xC3\xBCller schreibt eine E-Mail.\n\n"
                 "Cet \xC3\xA9t\xC3\xA9, la rue.\n\n"
                 "Die Stra\xC3\x9F" "e ist lang; don't go.\n\n"
                 "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!\n"
                 "Mueller, ller and 1-9.\n");
  Manager manager;
  int32_t status = -1;
  std::string message;
  IndexTextFile(manager.get(), text_file, WORD_MODE, P, &status, &message);
  ASSERT_EQ(status, 0) << message;
  ixOpenIndex(manager.get(), dir.File("letters.txt.ix").c_str(), &status);
  ixStartRetrievalSession(manager.get(), &status);
  ASSERT_EQ(status, 0);
  // "ller" must give record 4 alone: finding it in record 1 too would mean the word had been split
  // at its two-byte letter. The queries in capitals show that case is folded beyond ASCII.
  const struct {
    const char* query;
    std::vector<uint32_t> records;
  } cases[] = {
      {"m\xC3\xBCller", {1}},
      {"M\xC3\x9CLLER", {1}},
      {"\xC3\x89T\xC3\x89", {2}},
      {"stra\xC3\x9F" "e", {3}},
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", {4}},
      {"don't", {3}},
      {"e-mail", {1}},
      {"ller", {4}},
      {"1-9", {4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordsFound(manager.get(), c.query), c.records) << c.query;
  }
}

TEST(IndexTextFile, EmptyTextGivesOneEmptyRecord) {
  ScratchDir dir;
  WriteWholeFile(dir.File("empty.txt"), "");
  Manager manager;
  int32_t status = -1;
  IndexTextFile(manager.get(), dir.File("empty.txt"), WORD_MODE, P, &status);
  ASSERT_EQ(status, 0);
  // One entry of four zero bytes: a single record starting at offset 0.
  EXPECT_EQ(ReadWholeFile(dir.File("empty.txt.ptr")), std::string(4, '\0'));
  std::string report;
  EXPECT_TRUE(tessel_test::IndexHolds(dir.File("empty.txt.ix"), Corpus(1), WORD_MODE, &report))
      << report;
}

// The settings file keeps what it held and gains the record of the indexed text.
TEST(IndexTextFile, ReadsAReadOnlyTextAndKeepsTheSettingsFile) {
  ScratchDir dir;
  const std::string text_file = dir.File("Notes.txt");
  const std::string text = "First note.\r\n\r\nSecond note.";
  const std::string settings = "[Bookmarks]\nNumBookmarks=1\nBookmark0=old\nPosition0=2\n";
  WriteWholeFile(text_file, text);
  WriteWholeFile(dir.File("notes.txt.set"), settings);
  // Takes away the right to write. Root may write regardless, so the comparison of the text's
  // content below matters when the tests run as root.
  fs::permissions(text_file, fs::perms::owner_read | fs::perms::group_read);
  Manager manager;
  int32_t status = -1;
  IndexTextFile(manager.get(), text_file, RECORD_MODE, P, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadWholeFile(text_file), text);
  // The old settings must stay byte for byte at the front; what the run adds comes after them.
  EXPECT_TRUE(ReadWholeFile(dir.File("notes.txt.set")).starts_with(settings));
  const std::optional<tessel::IndexedText> indexed =
      tessel::LoadIndexedText(dir.File("notes.txt.set"));
  ASSERT_TRUE(indexed.has_value());
  EXPECT_EQ(indexed->bytes, text.size());
  std::string report;
  EXPECT_TRUE(tessel_test::IndexHolds(dir.File("notes.txt.ix"),
                                      {{"first", "note"}, {"second", "note"}}, RECORD_MODE,
                                      &report))
      << report;
}

TEST(IndexTextFile, FailuresGiveAStatusAndAMessageAndLeaveTheManagerUsable) {
  struct Case {
    const char* what;
    std::function<std::string(const ScratchDir&)> make_text;  // returns the text file's name
    int32_t index_mode;
    int32_t status;
    std::string message_part;
  };
  auto text_named = [](const char* name) {
    return [name](const ScratchDir& dir) {
      WriteWholeFile(dir.File(name), "Some words.\n\tMore words.");
      return dir.File(name);
    };
  };
  // The failures are provoked by a folder standing where a file is needed, under the lowered name
  // "doc.txt" that the outputs get. A folder in place of the text can be opened but not read,
  // hence IX_ERR_READ and not IX_ERR_OPEN.
  const Case cases[] = {
      {"missing text file", [](const ScratchDir& dir) { return dir.File("Missing.txt"); },
       RECORD_MODE, IX_ERR_OPEN, "cannot open the text file "},
      {"folder as the text file",
       [](const ScratchDir& dir) {
         fs::create_directory(dir.File("Folder.txt"));
         return dir.File("Folder.txt");
       },
       RECORD_MODE, IX_ERR_READ, "failed: input in text scanner failed: Is a directory"},
      {"pointer file cannot be created",
       [&](const ScratchDir& dir) {
         fs::create_directory(dir.File("doc.txt.ptr"));
         return text_named("Doc.txt")(dir);
       },
       RECORD_MODE, IX_ERR_OPEN, "cannot create the record pointer file "},
      {"index cannot be created",
       [&](const ScratchDir& dir) {
         fs::create_directory(dir.File("doc.txt.ix"));
         return text_named("Doc.txt")(dir);
       },
       RECORD_MODE, IX_ERR_OPEN, "creating the index "},
      {"unknown index mode", text_named("Doc.txt"), 9, IX_ERR_NOT_INDEXING,
       "starting the indexing session failed with status -34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string text_file = c.make_text(dir);
    Manager manager;
    int32_t status = 0;
    std::string message;
    IndexTextFile(manager.get(), text_file, c.index_mode, P, &status, &message);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;

    // The same manager goes on after the failure, with status and message still holding it, so
    // both must be set anew. The newline and tab are a paragraph break, which makes two records.
    WriteWholeFile(dir.File("good.txt"), "alpha beta\n\tgamma");
    IndexTextFile(manager.get(), dir.File("good.txt"), WORD_MODE, P, &status, &message);
    EXPECT_EQ(status, 0) << message;
    EXPECT_EQ(RecordsInIndex(dir.File("good.txt.ix")), 2u);
  }
}

TEST(IndexTextFile, MissingTextCreatesNoFiles) {
  ScratchDir dir;
  Manager manager;
  int32_t status = 0;
  IndexTextFile(manager.get(), dir.File("Missing.txt"), RECORD_MODE, P, &status);
  EXPECT_EQ(status, IX_ERR_OPEN);
  // No pointer, index or settings file may be left, so a missing text has to be noticed without
  // leaving output behind.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(IndexTextFile, TextTruncatedWhileReadingGivesAValidIndexOfWhatWasRead) {
  ScratchDir dir;
  const std::string text_file = dir.File("shrinking.txt");
  WriteWholeFile(text_file, GenerateDocument(11, 1 << 20));
  Manager manager;
  int32_t status = -1;
  uint64_t first_read = 0;
  IndexTextFile(manager.get(), text_file, WORD_MODE, P, &status, nullptr,
                [&](uint64_t done, uint64_t) {
                  // Cuts the file to nothing at the first progress report, while the run still has
                  // it open.
                  if (first_read == 0) fs::resize_file(text_file, 0);
                  // Despite its name, ends up as the largest count of bytes reported.
                  first_read = std::max(first_read, done);
                });
  ASSERT_EQ(status, 0);
  std::vector<uint32_t> entries;
  ASSERT_TRUE(tessel::ReadRecordPointers(dir.File("shrinking.txt.ptr"), &entries));
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
  // The last record must start within the bytes that were read, not at an offset the shortened
  // file never delivered. It also fails if no progress was reported, as nothing is below 0.
  EXPECT_LT(entries.back(), first_read);
  EXPECT_EQ(RecordsInIndex(dir.File("shrinking.txt.ix")), entries.size());
  std::string output;
  EXPECT_TRUE(tessel_test::IndexIsClean(dir.File("shrinking.txt.ix"), &output))
      << output;
}

}  // namespace
