/*
 * Drives the text scanner over files and checks the words, records and record offsets that come
 * out. A recorder receives the words and breaks, while the offsets are read back from the pointer
 * file the scanner wrote. Tables with results worked out by hand cover single rules and edge
 * cases; large generated texts are compared with a slow second scanner that tries the token rules
 * one length at a time. Other tests cover a refused call, read and write errors and a progress
 * callback that throws.
 */
#include "text_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "scan_recorder.h"
#include "support/scratch_dir.h"
#include "word_characters.h"

namespace {

using tessel::BreakMode;
using tessel_test::Corpus;
using tessel_test::ScanFile;
using tessel_test::ScanOutcome;
using tessel_test::ScanRecorder;
using tessel_test::ScratchDir;
using tessel_test::WriteWholeFile;

constexpr BreakMode P = BreakMode::PARAGRAPHS;
constexpr BreakMode R = BreakMode::REC_DELIMITER;

struct Scanned {
  ScanOutcome outcome;
  ScanRecorder recorder;
};

Scanned ScanText(const std::string& text, BreakMode mode, size_t refused_call = 0,
                 int32_t refusal = 0) {
  ScratchDir dir;
  WriteWholeFile(dir.File("text"), text);
  // The session handed to the scanner points at this recorder, which has to stay in place until
  // ScanFile returns; after that the pointer is no longer used and the result can be moved out.
  Scanned scanned;
  scanned.recorder.refused_call = refused_call;
  scanned.recorder.refusal = refusal;
  scanned.outcome = ScanFile(dir.File("text"), dir.File("ptr"), mode, &scanned.recorder);
  return scanned;
}

TEST(TextScanner, SplitsTextsIntoWordsAndRecords) {
  struct Case {
    const char* what;
    std::string text;
    BreakMode mode;
    Corpus records;
    // Byte offset of the token that starts each record, the first being 0. In "One two." the full
    // stop is byte 7, so the line ends after it give 8.
    std::vector<uint32_t> entries;
  };
  const std::string long_word(300, 'W');
  const std::string longer_than_buffer(200000, 'q');
  // A break need not sit at the first line end. For a, five line feeds and five spaces, the
  // four-byte rule fails at 1 because a line feed follows, fits at 2, and leaves the spaces as
  // plain separators: one break, entry 2. A line end with five or six spaces breaks, with four it
  // does not, and a seventh space is left over.
  const Case cases[] = {
      {"empty text", "", P, {{}}, {0}},
      {"two line ends before a letter", "One two.\r\n\r\nThree", P, {{"one", "two"}, {"three"}},
       {0, 8}},
      {"no break before the first word", "\r\n\r\nAlpha", P, {{"alpha"}}, {0}},
      {"delimiters", "A<REC>B<REC>", R, {{"a"}, {"b"}, {}}, {0, 1, 7}},
      {"paragraph starting with a quotation mark", "a\r\n\r\n\"Quoted", P, {{"a", "quoted"}},
       {0}},
      {"line feed and tab", "line\n\tindented", P, {{"line"}, {"indented"}}, {0, 4}},
      {"line end and five spaces", "line\r\n     indented", P, {{"line"}, {"indented"}},
       {0, 5}},
      {"upper case", "NASA", P, {{"nasa"}}, {0}},
      {"byte above 127", "Na\xefve", P, {{"na", "ve"}}, {0}},
      {"delimiter at the start", "<REC>a", R, {{}, {"a"}}, {0, 0}},
      {"lower-case delimiter is text", "x<rec>y", R, {{"x", "rec", "y"}}, {0}},
      {"delimiter in paragraph mode", "a<REC>b", P, {{"a", "b"}}, {0}},
      {"paragraph breaks in delimiter mode", "a\r\n\r\nb\n\tc", R, {{"a", "b", "c"}}, {0}},
      {"unfinished delimiter", "x<REC", R, {{"x", "rec"}}, {0}},
      {"apostrophes and hyphens", "don't e-mail", P, {{"don", "t", "e", "mail"}}, {0}},
      {"digits", "3.14", P, {{"3", "14"}}, {0}},
      {"zero and control bytes", std::string("a\0b\x02" "c", 5), P, {{"a", "b", "c"}}, {0}},
      {"blank line of a Unix text", "One two.\n\nThree", P, {{"one", "two"}, {"three"}},
       {0, 8}},
      {"blank line before a space", "a\n\n b", P, {{"a"}, {"b"}}, {0, 1}},
      {"blank line before punctuation", "a\n\n\"b", P, {{"a", "b"}}, {0}},
      {"blank line before a UTF-8 letter", "a\n\n\xC3\x9C", P, {{"a"}, {"\xC3\xBC"}},
       {0, 1}},
      {"two blank lines of a Unix text", "a\n\n\nb", P, {{"a"}, {"b"}}, {0, 2}},
      {"line feed, carriage return, line feed", "a\n\r\nb", P, {{"a", "b"}}, {0}},
      {"blank lines in delimiter mode", "a\n\nb", R, {{"a", "b"}}, {0}},
      {"no blank-line break before the first word", "\n\nAlpha", P, {{"alpha"}}, {0}},
      {"UTF-8 words lower-cased", "M\xC3\xBCller \xC3\x89T\xC3\x89 \xD0\x9F\xD1\x80\xD0\xB8", P,
       {{"m\xC3\xBCller", "\xC3\xA9t\xC3\xA9", "\xD0\xBF\xD1\x80\xD0\xB8"}}, {0}},
      {"UTF-8 symbols and invalid bytes separate words",
       "a\xE2\x82\xAC" "b\xC3" "c\xE0\x81\x81" "d\xE2\x80\x99" "e", P,
       {{"a", "b", "c", "d", "e"}}, {0}},
      {"four line ends before a UTF-8 letter", "a\r\n\r\n\xC3\x89t\xC3\xA9", P,
       {{"a"}, {"\xC3\xA9t\xC3\xA9"}}, {0, 1}},
      {"four line feeds and a space", "a\n\n\n\n b", P, {{"a"}, {"b"}}, {0, 1}},
      {"four line ends at the end", "a\r\n\r\n", P, {{"a"}}, {0}},
      {"four line ends before a tab", "a\r\n\r\n\tb", P, {{"a"}, {"b"}}, {0, 4}},
      {"three line-end pairs", "a\r\n\r\n\r\nb", P, {{"a"}, {"b"}}, {0, 3}},
      {"rule 2 takes four bytes only", "a\n\n\n\n\n     b", P, {{"a"}, {"b"}}, {0, 2}},
      {"carriage return and tab", "a\r\tb", P, {{"a"}, {"b"}}, {0, 1}},
      {"five, six, seven and four spaces", "a\n     b\n      c\n       d\n    e", P,
       {{"a"}, {"b"}, {"c"}, {"d", "e"}}, {0, 1, 8, 16}},
      {"empty record between breaks", "a\n\t\n\tb", P, {{"a"}, {}, {"b"}}, {0, 1, 3}},
      {"word cut to 255 bytes", long_word + "\n\tz", P,
       {{std::string(255, 'w')}, {"z"}}, {0, 300}},
      {"word longer than the input buffer", longer_than_buffer + "\r\n\r\nEnd", P,
       {{std::string(255, 'q')}, {"end"}}, {0, 200000}},
      {"UTF-8 word cut before its 255th byte", std::string(254, 'a') + "\xC3\x9C" + "b", P,
       {{std::string(254, 'a')}}, {0}},
      {"UTF-8 word cut at 255 bytes", "\xC3\x9C" + std::string(300, 'a'), P,
       {{"\xC3\xBC" + std::string(253, 'a')}}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scanned scanned = ScanText(c.text, c.mode);
    EXPECT_EQ(scanned.outcome.status, 0);
    EXPECT_EQ(scanned.outcome.message, "");
    EXPECT_EQ(scanned.recorder.records, c.records);
    EXPECT_EQ(scanned.outcome.entries, c.entries);
  }
}

// Words and breaks share one key record. The first break comes before a word has been read and
// finds it empty; the second finds ab. After the run it still holds c, which can be read here
// because the scanner is local to the test and not to ScanFile.
TEST(TextScanner, PassesTheLatestWordWithEveryBreak) {
  ScratchDir dir;
  WriteWholeFile(dir.File("text"), "<REC>Ab<REC>c");
  ScanRecorder recorder;
  std::FILE* text = std::fopen(dir.File("text").c_str(), "rb");
  std::FILE* pointers = std::fopen(dir.File("ptr").c_str(), "w+b");
  tessel::TextScanner scanner;
  EXPECT_EQ(scanner.Run(text, pointers, R, recorder.Session()), 0);
  std::fclose(text);
  std::fclose(pointers);
  EXPECT_EQ(recorder.keys_at_breaks, (std::vector<std::string>{"", "ab"}));
  const WordKey* key = scanner.key_record();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->characters), key->length), "c");
}

// A refusal ends the scan with the recorder's status, and what was accepted before it stays. When
// the break is refused its offset is not written either, so the pointer file keeps the single
// entry 0.
TEST(TextScanner, StopsAtTheFirstRefusedCall) {
  struct Case {
    const char* what;
    size_t refused_call;
    int32_t refusal;
    Corpus records;
    std::vector<uint32_t> entries;
  };
  // "a b\n\tc": calls are word a, word b, the break, word c.
  const Case cases[] = {
      {"word refused", 2, -4, {{"a"}}, {0}},
      {"break refused", 3, -34, {{"a", "b"}}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scanned scanned = ScanText("a b\n\tc", P, c.refused_call, c.refusal);
    EXPECT_EQ(scanned.outcome.status, c.refusal);
    EXPECT_NE(scanned.outcome.message.find(std::to_string(c.refusal)), std::string::npos)
        << scanned.outcome.message;
    EXPECT_EQ(scanned.recorder.calls, c.refused_call);
    EXPECT_EQ(scanned.recorder.records, c.records);
    EXPECT_EQ(scanned.outcome.entries, c.entries);
  }
}

TEST(TextScanner, ReadErrorFailsWithAMessage) {
  ScratchDir dir;
  // A folder opens for reading, but every read of it fails.
  std::FILE* text = std::fopen(dir.path().c_str(), "rb");
  ASSERT_NE(text, nullptr);
  std::FILE* pointers = std::fopen(dir.File("ptr").c_str(), "w+b");
  ScanRecorder recorder;
  tessel::TextScanner scanner;
  // A failed read and the end of the text both deliver no bytes; taking one for the other would
  // report an empty text with status 0.
  EXPECT_EQ(scanner.Run(text, pointers, P, recorder.Session()), IX_ERR_READ);
  std::fclose(text);
  std::fclose(pointers);
  EXPECT_EQ(scanner.FailureMessage(),
            std::string("input in text scanner failed: ") + std::strerror(EISDIR));
  EXPECT_EQ(recorder.calls, 0u);
}

TEST(TextScanner, PointerWriteErrorFailsWithAMessage) {
  ScratchDir dir;
  WriteWholeFile(dir.File("text"), "a\n\tb\n\tc");
  std::FILE* text = std::fopen(dir.File("text").c_str(), "rb");
  // /dev/full opens normally and fails writes with ENOSPC. Two breaks make three entries of four
  // bytes; so few can sit in the stream's buffer, and Run, whose status is checked before fclose,
  // has to flush them to notice the error.
  std::FILE* pointers = std::fopen("/dev/full", "wb");
  if (pointers == nullptr) GTEST_SKIP() << "no /dev/full";
  ScanRecorder recorder;
  tessel::TextScanner scanner;
  EXPECT_EQ(scanner.Run(text, pointers, P, recorder.Session()), IX_ERR_WRITE);
  std::fclose(text);
  std::fclose(pointers);
  EXPECT_EQ(scanner.FailureMessage(),
            std::string("writing the record pointer file failed: ") + std::strerror(ENOSPC));
}

TEST(TextScanner, ReportsProgressAndStopsWhenTheCallbackThrows) {
  ScratchDir dir;
  const std::string text(300000, 'x');
  WriteWholeFile(dir.File("text"), text);
  std::vector<uint64_t> reports;
  ScanRecorder recorder;
  const ScanOutcome outcome =
      ScanFile(dir.File("text"), dir.File("ptr"), P, &recorder,
               [&reports](uint64_t bytes) { reports.push_back(bytes); });
  EXPECT_EQ(outcome.status, 0);
  // Reports carry the bytes read so far, not the size of the latest piece: they do not fall, and
  // the last equals the size of the text.
  ASSERT_GT(reports.size(), 1u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), text.size());

  // The exception is caught inside the run and turned into a status and a message. The text is one
  // unbroken word, and zero calls shows that no part of it is handed over once the callback has
  // thrown.
  ScanRecorder stopped;
  const ScanOutcome thrown = ScanFile(dir.File("text"), dir.File("ptr"), P, &stopped,
                                      [](uint64_t) { throw std::runtime_error("cancelled"); });
  EXPECT_EQ(thrown.status, IX_ERR_GENERAL);
  EXPECT_EQ(thrown.message, "the progress callback failed");
  EXPECT_EQ(stopped.calls, 0u);
}

// The token rules stated one by one as predicates on a candidate token, with longest match
// found by trying every length: an independent statement of the scanner's grammar. Which
// characters are word characters is word_characters.h's to say and tested there.
bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

// The token is nothing but whole word characters.
bool AllWordCharacters(std::string_view token) {
  for (size_t i = 0; i < token.size();) {
    const size_t length = tessel::WordCharacterLength(token, i);
    if (length == 0) return false;
    i += length;
  }
  return !token.empty();
}

// Looks at what follows the token without taking it, so it needs the whole text. At the end of the
// text the answer is no, which is why trailing blank lines make no break.
bool StartsParagraph(const std::string& text, size_t at) {
  return at < text.size() && (tessel::WordCharacterLength(text, at) > 0 || text[at] == ' ');
}

// Without unix_blank_lines, rule 2 is the four line ends alone, as it was before texts with
// Unix line ends had paragraphs.
bool RuleTakes(int rule, const std::string& text, size_t at, size_t length,
               bool unix_blank_lines) {
  const std::string_view token(text.data() + at, length);
  auto all = [&token](size_t from, auto predicate) {
    return std::all_of(token.begin() + static_cast<std::ptrdiff_t>(from), token.end(),
                       predicate);
  };
  // The caller takes the lowest rule that fits a given length, so a single letter is a word by
  // rule 5 before rule 6 could take it as a separator. Rule 6 refuses the line feed and the
  // default takes it, so there is a rule for each single byte.
  switch (rule) {
    case 1:
      return token == "<REC>";
    case 2:  // and the blank line of a Unix text
      return ((length == 4 && all(0, IsLineEndByte)) ||
              (unix_blank_lines && token == "\n\n")) &&
             StartsParagraph(text, at + length);
    case 3:
      return length == 2 && IsLineEndByte(token[0]) && token[1] == '\t';
    case 4:
      return (length == 6 || length == 7) && IsLineEndByte(token[0]) &&
             all(1, [](char c) { return c == ' '; });
    case 5:
      return AllWordCharacters(token);
    case 6:
      return length == 1 && token[0] != '\n';
    default:
      return token == "\n";
  }
}

// Starts as the recorder and the pointer file do, with one open record and offset 0, so an empty
// text compares equal.
struct Reference {
  Corpus records = Corpus(1);
  std::vector<uint32_t> entries = {0};
};

// At each position tries growing lengths and keeps the longest that some rule takes, then moves
// past that token. The mode decides what a token does, not whether it is recognised: <REC> is
// swallowed whole in paragraph mode as well, so REC does not show up as a word.
Reference ScanByRules(const std::string& text, BreakMode mode, bool unix_blank_lines = true) {
  Reference reference;
  bool word_seen = false;
  for (size_t at = 0; at < text.size();) {
    size_t longest = 0;
    int rule = 0;
    for (size_t length = 1; at + length <= text.size(); ++length) {
      int taker = 0;
      for (int r = 1; r <= 7 && taker == 0; ++r) {
        if (RuleTakes(r, text, at, length, unix_blank_lines)) taker = r;
      }
      // Lengths that end inside a multi-byte character match nothing although a longer one may, so
      // the search goes on until the gap exceeds the longest character.
      if (taker != 0) {
        longest = length;
        rule = taker;
      } else if (length >= 7 && length - longest > tessel::kLongestWordCharacter) {
        break;  // beyond seven bytes only words match, and a word once broken stays broken
      }
    }
    // Layout breaks before the first word are dropped, so leading blank lines make no empty
    // record; a delimiter breaks even at offset 0, giving entries 0 and 0 for <REC>a.
    const bool breaks = (rule == 1 && mode == R) || (rule >= 2 && rule <= 4 && mode == P && word_seen);
    if (breaks) {
      reference.records.emplace_back();
      reference.entries.push_back(static_cast<uint32_t>(at));
    }
    if (rule == 5) {
      // Lower-casing comes before the cut because it can change the number of bytes, and the limit
      // applies to the stored form.
      std::string word = tessel::LowerCased(text.substr(at, longest));
      // The cut moves back while it falls on a continuation byte, whose top two bits are 10. With
      // 254 letters, a two-byte character and b, index 255 is such a byte, so the cut becomes 254
      // and the character is left out whole.
      size_t cut = std::min<size_t>(word.size(), 255);
      while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
      reference.records.back().push_back(word.substr(0, cut));
      word_seen = true;
    }
    // Not zero, since rule 6 or 7 takes any single byte, so the loop ends.
    at += longest;
  }
  return reference;
}

// Random bytes rich in what the rules care about: spaces, line ends, tabs, delimiters whole
// and broken, punctuation, UTF-8 letters (some changing length when lower-cased), symbols and
// broken sequences, other bytes above 127, control bytes and the odd overlong word.
std::string GenerateText(uint32_t seed, size_t bytes) {
  static const char* kPieces[] = {" ",     " ",     "  ",     "     ",  "      ", "       ",
                                  "\r\n",  "\n",    "\r",     "\t",     "\r\n\r\n", "\n\n\n\n",
                                  "<REC>", "<rec>", "<RE",    "REC>",   ".",      ",",
                                  "'",     "-",     "\"",     "(",      "<",      ">",
                                  "\n\n",  "\n\n",  "\xC3\x9C", "\xC3\xBC", "\xC3\x9F", "\xD0\x9F",
                                  "\xE1\xBA\x9E", "\xC4\xB0", "\xE2\x82\xAC", "\xE2\x80\x99",
                                  "\xF0\x9D\x90\x80", "\xE0\x81\x81", "\xED\xA0\x80"};
  // The generator's sequence for a seed is fixed by the C++ standard, but the distributions' use
  // of it is not, so another standard library may build a different text from the same seed.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 9999);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  static const char kWordBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Bounds are inclusive and the array ends with a zero byte: 63 bytes less 2 gives 61, the index
  // of the last digit.
  std::uniform_int_distribution<size_t> word_byte(0, sizeof kWordBytes - 2);
  auto word = [&](size_t length) {
    std::string w;
    for (size_t i = 0; i < length; ++i) w += kWordBytes[word_byte(random)];
    return w;
  };
  std::string text;
  while (text.size() < bytes) {
    // Of 10000 values, 3500 give a word of 1 to 12 letters or digits, 400 a byte above 127, 100 a
    // control byte, 2 a word of 200 to 710 bytes and the other 5998 a piece from the table.
    const int k = kind(random);
    if (k < 3500) {
      text += word(1 + k % 12);
    } else if (k < 3900) {
      text += static_cast<char>(128 + byte(random) % 128);
    } else if (k < 4000) {
      text += static_cast<char>(byte(random) % 32);
    } else if (k < 4002) {
      text += word(200 + static_cast<size_t>(byte(random)) * 2);
    } else {
      text += kPieces[piece(random)];
    }
  }
  return text;
}

// Record k runs from entry k to entry k + 1 (the last to the end of the text) and, after the
// first, begins with the token that broke it.
void ExpectRecordsRebuildText(const std::string& text, const std::vector<uint32_t>& entries,
                              BreakMode mode) {
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0], 0u);
  std::string rebuilt;
  for (size_t k = 0; k < entries.size(); ++k) {
    const size_t end = k + 1 < entries.size() ? entries[k + 1] : text.size();
    // Equal offsets are allowed: they are an empty record, as when a text starts with <REC>. A
    // falling offset would wrap the unsigned length taken below.
    ASSERT_LE(entries[k], end) << "record " << k + 1;
    const std::string record = text.substr(entries[k], end - entries[k]);
    if (k > 0 && mode == R) {
      ASSERT_EQ(record.substr(0, 5), "<REC>") << "record " << k + 1;
    }
    if (k > 0 && mode == P) {
      ASSERT_TRUE(IsLineEndByte(record[0])) << "record " << k + 1;
    }
    rebuilt += record;
  }
  EXPECT_TRUE(rebuilt == text);
}

// A text with CR LF line ends never holds two line feeds in a row, so it breaks exactly where
// four line ends alone broke it.
TEST(TextScanner, CrLfTextsBreakAsBeforeUnixBlankLines) {
  std::string text;
  for (const char c : GenerateText(20261218, 1 << 20)) {
    // Puts a carriage return before a line feed that lacks one, so two line feeds become two full
    // line ends, which the four-byte rule covers.
    if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
    text += c;
  }
  ScratchDir dir;
  WriteWholeFile(dir.File("text"), text);
  ScanRecorder recorder;
  const ScanOutcome outcome = ScanFile(dir.File("text"), dir.File("ptr"), P, &recorder);
  ASSERT_EQ(outcome.status, 0);
  EXPECT_GT(outcome.entries.size(), 1000u);
  // The reference runs without the blank-line rule; if that rule could fire in the scanner on this
  // text, the offsets would differ.
  EXPECT_EQ(outcome.entries, ScanByRules(text, P, false).entries);
}

TEST(TextScanner, GeneratedTextFollowsTheRulesAndRecordsRebuildIt) {
  const std::string text = GenerateText(20240611, 2 << 20);
  ScratchDir dir;
  WriteWholeFile(dir.File("text"), text);
  for (BreakMode mode : {P, R}) {
    SCOPED_TRACE(mode == P ? "paragraphs" : "delimiters");
    ScanRecorder recorder;
    const ScanOutcome outcome = ScanFile(dir.File("text"), dir.File("ptr"), mode, &recorder);
    ASSERT_EQ(outcome.status, 0);
    EXPECT_GT(outcome.entries.size(), 1000u);
    // Checks the offsets against the text alone, so a mistake shared by the scanner and the rules
    // above can still show up.
    ExpectRecordsRebuildText(text, outcome.entries, mode);
    const Reference reference = ScanByRules(text, mode);
    EXPECT_TRUE(recorder.records == reference.records);
    EXPECT_EQ(outcome.entries, reference.entries);
  }
}

}  // namespace
