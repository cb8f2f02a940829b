/*
 * Indexes a text, changes the text or its settings file, and checks how the comparison with the
 * stored record classifies the result. The record in the settings file links the steps: indexing
 * writes it, the comparison reads it, and a successful append renews it. The append test also
 * compares a grown index with one built afresh from the same bytes, and checks that a cancelled or
 * refused append leaves the index as it was.
 */
#include "indexed_text.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "index_text_file.h"
#include "support/index_manager.h"
#include "support/index_answers.h"
#include "support/scratch_dir.h"
#include "tessel32.h"

namespace {

using tessel::BreakMode;
using tessel::DocumentFilesFor;
using tessel::DocumentFileSet;
using tessel::TextChange;
using tessel_test::ReadAnswers;
using tessel_test::ReadWholeFile;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;
namespace fs = std::filesystem;

using tessel_test::Manager;

// Paragraphs of numbered words, long enough that its middle lies outside its first and last
// 64 KiB.
std::string Paragraphs(size_t count, size_t first = 0) {
  std::string text;
  // The number runs on from first, so Paragraphs(3, 5000) continues the text of Paragraphs(5000).
  // The remainder limits the numbered words to 97 different ones: paragraph 100 holds word3.
  for (size_t i = first; i < first + count; ++i) {
    text += "Paragraph " + std::to_string(i) + " holds word" + std::to_string(i % 97) +
            " and more words.\n\n";
  }
  return text;
}

int32_t Index(const std::string& text_file, BreakMode mode = BreakMode::PARAGRAPHS) {
  // The manager is destroyed on return, so the index is no longer held when a test edits or reads
  // the files.
  Manager manager;
  int32_t status = -1;
  std::string message;
  tessel::IndexTextFile(manager.get(), text_file, WORD_MODE, mode, &status, &message);
  EXPECT_EQ(status, 0) << message;
  return status;
}

// A null time sets the access and modification times to now and leaves the content alone.
void Touch(const std::string& file) { utime(file.c_str(), nullptr); }

// Replaces one byte and keeps the size; at must lie inside the file.
void SetByte(const std::string& file, size_t at, char byte) {
  std::string text = ReadWholeFile(file);
  text[at] = byte;
  WriteWholeFile(file, text);
}

TEST(IndexedText, ComparesTheTextWithTheRecordOfItsIndex) {
  const std::string text = Paragraphs(5000);
  // Above 196608 bytes the middle is more than 98304 bytes from either end, so an edit there lies
  // outside both the first and the last 64 KiB.
  ASSERT_GT(text.size(), 3u * 65536);
  const struct {
    const char* what;
    std::function<void(const DocumentFileSet&)> edit;
    TextChange change;
  } cases[] = {
      {"untouched", [](const DocumentFileSet&) {}, TextChange::UNCHANGED},
      {"modification time only", [](const DocumentFileSet& f) { Touch(f.text); },
       TextChange::UNCHANGED},
      {"a letter changed in the middle, same size",
       [&](const DocumentFileSet& f) { SetByte(f.text, text.size() / 2, 'X'); },
       TextChange::CHANGED},
      {"a letter changed in the first 64 KiB",
       [&](const DocumentFileSet& f) { SetByte(f.text, 10, 'X'); }, TextChange::CHANGED},
      {"a line inserted at the top",
       [&](const DocumentFileSet& f) { WriteWholeFile(f.text, "New line.\n" + text); },
       TextChange::CHANGED},
      {"truncated", [&](const DocumentFileSet& f) { fs::resize_file(f.text, text.size() - 1); },
       TextChange::CHANGED},
      {"appended",
       [&](const DocumentFileSet& f) { WriteWholeFile(f.text, text + Paragraphs(3, 5000)); },
       TextChange::APPENDED},
      {"changed in the middle and appended",
       [&](const DocumentFileSet& f) {
         // The file has grown, but its indexed part differs in one byte, so size alone must not
         // make it APPENDED.
         std::string grown = text + "More.";
         grown[text.size() / 2] = 'X';
         WriteWholeFile(f.text, grown);
       },
       TextChange::CHANGED},
      {"removed", [](const DocumentFileSet& f) { fs::remove(f.text); }, TextChange::MISSING},
      {"no record in the settings file",
       [](const DocumentFileSet& f) { WriteWholeFile(f.settings, "[Bookmarks]\n"); },
       TextChange::UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const DocumentFileSet files = DocumentFilesFor(dir.File("book.txt"));
    WriteWholeFile(files.text, text);
    ASSERT_EQ(Index(files.text), 0);
    // Checked before the edit, so that the later result can only come from the edit.
    EXPECT_EQ(tessel::CompareWithIndexedText(files.text, files.settings), TextChange::UNCHANGED);
    c.edit(files);
    EXPECT_EQ(tessel::CompareWithIndexedText(files.text, files.settings), c.change);
  }
}

// A record written before the modification time and the ends were kept still decides, by
// the checksum of the whole indexed prefix.
TEST(IndexedText, RecordsWithoutModificationTimeOrEndsStillCompare) {
  ScratchDir dir;
  const DocumentFileSet files = DocumentFilesFor(dir.File("log.txt"));
  const std::string text = "First record.\r\n\r\nSecond record.";
  WriteWholeFile(files.text, text);
  const std::optional<uint64_t> checksum = tessel::ChecksumOfPrefix(files.text, text.size());
  ASSERT_TRUE(checksum.has_value());
  // Writes a record with just the size, checksum and break mode. The checksum takes 16 hex digits,
  // padded with zeros, and the buffer has a 17th place for the terminating zero.
  WriteWholeFile(files.settings,
                 "[Command Line Index]\nTextBytes=" + std::to_string(text.size()) +
                     "\nTextChecksum=" + [&] {
                       char hex[17];
                       std::snprintf(hex, sizeof hex, "%016llx",
                                     static_cast<unsigned long long>(*checksum));
                       return std::string(hex);
                     }() + "\nBreakMode=2\n");
  const std::optional<tessel::IndexedText> indexed = tessel::LoadIndexedText(files.settings);
  ASSERT_TRUE(indexed.has_value());
  EXPECT_FALSE(indexed->modified.has_value());
  EXPECT_FALSE(indexed->ends.has_value());
  EXPECT_EQ(tessel::CompareWithIndexedText(files.text, files.settings), TextChange::UNCHANGED);
  // The file is longer than TextBytes, while the checksum of its first TextBytes bytes still
  // matches.
  WriteWholeFile(files.text, text + "\r\n\r\nThird.");
  EXPECT_EQ(tessel::CompareWithIndexedText(files.text, files.settings), TextChange::APPENDED);
  // "Frist" is as long as "First", so the size still matches and only the checksum reveals the
  // change.
  WriteWholeFile(files.text, "Frist" + text.substr(5));
  EXPECT_EQ(tessel::CompareWithIndexedText(files.text, files.settings), TextChange::CHANGED);
}

// Indexing the appended bytes gives the records a fresh indexing of the grown text gives, and
// the record then describes the grown text; a refused or cancelled append changes nothing.
TEST(IndexedText, AppendedBytesAreIndexedAloneAndRefusalsChangeNothing) {
  for (BreakMode mode : {BreakMode::PARAGRAPHS, BreakMode::REC_DELIMITER}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ScratchDir dir;
    const DocumentFileSet grown = DocumentFilesFor(dir.File("grown.txt"));
    const DocumentFileSet fresh = DocumentFilesFor(dir.File("fresh.txt"));
    const std::string separator = mode == BreakMode::PARAGRAPHS ? "\n\n" : "<REC>";
    // The indexed part holds two records. The added part begins with a separator, so "Gamma
    // delta." stays complete and exactly two new records follow: "Epsilon zeta." and "Eta.".
    const std::string first = "Alpha beta." + separator + "Gamma delta.";
    const std::string more = separator + "Epsilon zeta." + separator + "Eta.";
    WriteWholeFile(grown.text, first);
    ASSERT_EQ(Index(grown.text, mode), 0);

    Manager manager;
    int32_t status = -1;
    std::string message;
    // Starts at a value no step expects, so the 0 below must have been written by the call.
    // Appending to a text that has not grown counts as a success.
    uint32_t new_records = 9;
    tessel::IndexAppendedText(manager.get(), grown.text, &status, &message, &new_records);
    EXPECT_EQ(status, 0) << message;
    EXPECT_EQ(new_records, 0u);

    WriteWholeFile(grown.text, first + more);
    // The file header notes when a session last started; everything after it must stay.
    constexpr size_t kFileHeaderEnd = 4204;
    const std::string index_before = ReadWholeFile(grown.index).substr(kFileHeaderEnd);
    // The flag is set before the call, so the append finds itself cancelled from the start and the
    // result does not depend on timing.
    std::atomic<bool> cancel{true};
    tessel::IndexingControl cancelled;
    cancelled.cancel = &cancel;
    tessel::IndexAppendedText(manager.get(), grown.text, &status, &message, &new_records,
                              cancelled);
    EXPECT_LT(status, 0);
    EXPECT_NE(message.find("cancelled"), std::string::npos) << message;
    EXPECT_EQ(ReadWholeFile(grown.index).substr(kFileHeaderEnd), index_before);
    // The record in the settings file still describes the shorter text, which lets the next append
    // find the same bytes to add.
    EXPECT_EQ(tessel::CompareWithIndexedText(grown.text, grown.settings), TextChange::APPENDED);

    // The manager that was just cancelled is used again, so the cancelled call must have left it
    // able to index.
    tessel::IndexAppendedText(manager.get(), grown.text, &status, &message, &new_records);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(new_records, 2u);
    EXPECT_EQ(tessel::CompareWithIndexedText(grown.text, grown.settings), TextChange::UNCHANGED);
    WriteWholeFile(fresh.text, first + more);
    ASSERT_EQ(Index(fresh.text, mode), 0);
    // Offsets in the appended part must count from the start of the whole text, or the pointer
    // files would differ.
    EXPECT_TRUE(ReadWholeFile(grown.pointers) == ReadWholeFile(fresh.pointers));
    tessel_test::IndexAnswers grown_answers = ReadAnswers(grown.index);
    // The two indexes are compared by what they answer, not by their bytes: the record totals, and
    // the counts and hits of every key.
    EXPECT_EQ(grown_answers.records, ReadAnswers(fresh.index).records);
    EXPECT_EQ(grown_answers.keys, ReadAnswers(fresh.index).keys);

    // "Alpha beta!" replaces the first 11 characters and "More." is added, so the text has grown
    // but its indexed part no longer matches.
    WriteWholeFile(grown.text, "Alpha beta!" + (first + more).substr(11) + "More.");
    const std::string index_grown = ReadWholeFile(grown.index);
    tessel::IndexAppendedText(manager.get(), grown.text, &status, &message, &new_records);
    EXPECT_LT(status, 0);
    EXPECT_NE(message.find("changed since it was indexed"), std::string::npos) << message;
    // Here the whole file is compared, header included, so the refusal must come before a session
    // start is noted in it.
    EXPECT_EQ(ReadWholeFile(grown.index), index_grown);
  }
}

}  // namespace
