/*
 * Runs three functions over tables of literal inputs and expected results: the length of a word
 * character, lower-casing, and the rewriting of a query. The tests share no state. EXPECT_EQ does
 * not stop a loop, so one run reports every failing row, and SCOPED_TRACE tells which row it was.
 */
#include "word_characters.h"

#include <gtest/gtest.h>

#include <string>

#include "prepared_query.h"

namespace {

// Expected length 0 covers both valid characters that are no letter or digit and malformed UTF-8.
// C1 81 and E0 81 81 would each decode to 0x41, the letter A, if overlong forms were let through;
// F4 90 80 80 gives 0x110000.
TEST(WordCharacters, LettersAndDigitsOfValidUtf8Only) {
  const struct {
    const char* what;
    std::string text;
    size_t length;
  } cases[] = {
      {"ASCII letter", "a", 1},
      {"ASCII digit", "7", 1},
      {"hyphen", "-", 0},
      {"u with diaeresis", "\xC3\xBC", 2},
      {"sharp s", "\xC3\x9F", 2},
      {"Cyrillic capital", "\xD0\x9F", 2},
      {"Arabic-Indic digit", "\xD9\xA3", 2},
      {"CJK ideograph", "\xE4\xB8\x80", 3},
      {"mathematical bold capital A", "\xF0\x9D\x90\x80", 4},
      {"euro sign", "\xE2\x82\xAC", 0},
      {"typographic apostrophe", "\xE2\x80\x99", 0},
      {"no-break space", "\xC2\xA0", 0},
      {"sequence cut short", "\xC3", 0},
      {"lead byte before ASCII", "\xC3(", 0},
      {"lone continuation byte", "\x80", 0},
      {"Latin-1 e acute", "\xE9t", 0},
      {"overlong form", "\xC1\x81", 0},
      {"overlong three-byte form", "\xE0\x81\x81", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tessel::WordCharacterLength(c.text, 0), c.length);
  }
}

// Lower-casing can change the byte count: capital sharp s shrinks from three bytes to two, so
// offsets in the result need not fit the input.
TEST(WordCharacters, LowerCasesWithTheSimpleMapping) {
  const struct {
    // Some literals are split because a hex escape takes in any hex digits after it, such as the e
    // of Straße.
    std::string text;
    std::string lower;
  } cases[] = {
      {"NASA", "nasa"},
      {"M\xC3\x9CLLER", "m\xC3\xBCller"},                              // MÜLLER
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                      // ÉTÉ
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},                        // Straße keeps its ß
      {"\xE1\xBA\x9E", "\xC3\x9F"},                                    // capital sharp s
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},        // ПРИ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},        // ΣΑΣ, no final sigma
      {"\xC4\xB0", "i"},                                               // İ becomes one byte
      {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},                              // invalid bytes kept
      {"e-Mail, DON'T", "e-mail, don't"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tessel::LowerCased(c.text), c.lower);
  }
}

// One hyphen or apostrophe joins only between word characters, so x--y and a*-b stay unchanged.
// Within existing quotes it becomes a space and no further quotes are added.
TEST(PreparedQuery, JoinsWordsTheScannerSplitAsPhrases) {
  const struct {
    const char* query;
    const char* prepared;
  } cases[] = {
      {"M\xC3\xBCller", "m\xC3\xBCller"},
      {"e-mail", "\"e mail\""},
      {"don't", "\"don t\""},
      {"don\xE2\x80\x99t", "\"don t\""},
      {"rock'n'roll", "\"rock n roll\""},
      {"Loving-Kindness & mercy", "\"loving kindness\" & mercy"},
      {"\"send e-mail now\"", "\"send e mail now\""},
      {"\xC3\x89T\xC3\x89-\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9\""},
      {"e-ma*", "\"e ma*\""},
      {"1 - 9", "1 - 9"},
      {"a -b", "a -b"},
      {"a- b", "a- b"},
      {"x--y", "x--y"},
      {"'quoted'", "'quoted'"},
      {"lord W/5 god", "lord w/5 god"},
      {"a*-b", "a*-b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(tessel::PrepareQuery(c.query), c.prepared);
  }
}

}  // namespace
