// Tests of the conversion of user queries into the engine's query language: the documented
// conversions, the input left as it was, the end of the text after a backslash, the output's
// worst-case size over every short input and over long adversarial ones, and what the parser
// makes of converted queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "query/expression_evaluator.h"
#include "query/query_conversion.h"

namespace tessel {
namespace {

// Converts into a buffer of exactly the documented capacity, so that the sanitizer build
// catches any write past it.
std::string Converted(const std::string& query) {
  const size_t capacity = ConvertedQueryCapacity(query.size());
  std::unique_ptr<char[]> output(new char[capacity]);
  ConvertQuery(query.c_str(), output.get());
  return std::string(output.get());
}

TEST(QueryConversion, ConvertsTheDocumentedExamples) {
  struct Case {
    const char* query;
    const char* converted;
  };
  const Case cases[] = {
      {"a & b", "0x61 & 0x62"},
      {"ab", "0x6162"},
      {"\"x y\"", "\"0x78 0x79\""},
      {"a*", "0x61*"},
      {"a?b", "0x61?62"},
      {"*", "0x*"},
      {"a\\&b", "0x612662"},
      {"\\(a", "0x2861"},
      {"a\\ b", "0x612062"},
      {"a w/5 b", "0x61 w:5 0x62"},
      {"aw/5", "0x61w:5"},
      {"a w/ b", "0x61 w: 0x62"},
      {"(a | b):3", "(0x61 | 0x62):3"},
      {"a:12b", "0x61:120x62"},
      {"1 - 9", "0x31 - 0x39"},
      {"a ;:2 b", "0x61 w:2 0x62"},  // a typed ;: reads as the proximity operator too
      {"w", "0x77"},
      {"\xC3\xA9t\xC3\xA9", "0xc3a974c3a9"},
      {"A\tb\r\nc", "0x41\t0x62\r\n0x63"},
      {"<a> !b ^c", "<0x61> !0x62 ^0x63"},
      // An escaped colon still keeps its digits, which then end up inside the term.
      {"a\\:5", "0x613a5"},
      // The escape applies to the text as read with w/ already turned into ;: .
      {"\\w/5", "0x3b:5"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string query = c.query;
    std::string input = query;
    EXPECT_EQ(Converted(input), c.converted);
    EXPECT_EQ(input, query);
  }
}

TEST(QueryConversion, StopsAtABackslashThatEndsTheText) {
  EXPECT_EQ(Converted("a\\"), "0x61");
  EXPECT_EQ(Converted("a \\"), "0x61 ");
  EXPECT_EQ(Converted("\\"), "");
  EXPECT_EQ(Converted("\\\\"), "0x5c");
  EXPECT_EQ(Converted("a\\\\\\"), "0x615c");
}

TEST(QueryConversion, CapacityStaysWithinFourBytesPerInputByte) {
  EXPECT_EQ(ConvertedQueryCapacity(0), 1u);
  EXPECT_EQ(ConvertedQueryCapacity(1), 5u);  // "a" becomes "0x61"
  for (size_t n = 1; n < 5000; ++n) ASSERT_LE(ConvertedQueryCapacity(n), 4 * n + 1) << n;
}

// Every input of up to five bytes over an alphabet of every kind of byte: word bytes,
// wildcards, delimiters, the escape, colons with digits and the proximity operator.
TEST(QueryConversion, NeverWritesPastItsCapacityForShortInputs) {
  const char alphabet[] = {'a', ' ', '\\', '*', ':', '5', 'w', '/', ';', '\xFF'};
  const size_t letters = sizeof(alphabet);
  size_t longest[6] = {};
  std::string query;
  for (size_t length = 0; length <= 5; ++length) {
    size_t combinations = 1;
    for (size_t i = 0; i < length; ++i) combinations *= letters;
    for (size_t index = 0; index < combinations; ++index) {
      query.clear();
      for (size_t i = 0, rest = index; i < length; ++i, rest /= letters) {
        query += alphabet[rest % letters];
      }
      const std::string converted = Converted(query);
      ASSERT_LT(converted.size(), ConvertedQueryCapacity(length)) << query;
      longest[length] = std::max(longest[length], converted.size() + 1);
    }
  }
  // The bound is reached: "a" needs 5 bytes, "ab" 7.
  EXPECT_EQ(longest[1], ConvertedQueryCapacity(1));
  EXPECT_EQ(longest[2], ConvertedQueryCapacity(2));
}

TEST(QueryConversion, NeverWritesPastItsCapacityForLongAdversarialInputs) {
  const std::string pieces[] = {"a ", "\\a", "a:5", "\\:9", "w/", "*", "\xFF", "\\", ";:"};
  std::mt19937 random(6202);
  for (int round = 0; round < 500; ++round) {
    std::string query;
    const size_t length = 1 + random() % 4000;
    while (query.size() < length) {
      query += random() % 2 == 0 ? pieces[random() % 9] : std::string(1, "a &\\:9w/"[random() % 8]);
    }
    SCOPED_TRACE(query.substr(0, 40));
    ASSERT_LT(Converted(query).size(), ConvertedQueryCapacity(query.size()));
  }
  // Single-byte words between single delimiters need the most per input byte.
  std::string words;
  for (int i = 0; i < 1000; ++i) words += "a ";
  words += "a";
  EXPECT_EQ(Converted(words).size(), 5 * 1001 - 1);
}

// What the reader application's search box sends, converted and parsed as the engine does.
TEST(QueryConversion, ConvertedQueriesParseAsTheUserMeantThem) {
  struct Case {
    const char* query;
    const char* expression;
  };
  const Case cases[] = {
      {"cat & dog", "(& cat dog)"},
      {"cat & (dog | cow)", "(& cat (| dog cow))"},
      {"cat & dog | cow ! bird", "(! (& cat (| dog cow)) bird)"},
      {"\"black cat\" & dog", "(& (\" black cat) dog)"},
      {"\"black (cat dog)\"", "(\" black (| cat dog))"},
      {"cat w/3 dog", "(w:f3 cat dog)"},
      {"ca* d?g", "(r [ca*] [d?g])"},
      {"a\\*b", "(C a*b)"},
      {"\\*", "(C *)"},
      {"x\\*y*", "[x\\*y*]"},
      {"1999 - 2001", "(- 1999 2001)"},
  };
  tessel_test::ExpressionEvaluator evaluator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(evaluator.Run("|&!", Converted(c.query)), c.expression);
    EXPECT_EQ(evaluator.violations(), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace tessel
