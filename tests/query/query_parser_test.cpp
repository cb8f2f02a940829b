// Tests of the query parser: what each query makes the evaluator compute, shown as the
// expression the evaluator was asked for ("(& a (| b c))", terms decoded from hex), or the
// status the query fails with; how it treats the evaluator (who owns which vector, what a
// full operand store or a failing evaluator does); and that no query, however malformed, long
// or deeply nested, loops, recurses or leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "query/expression_evaluator.h"
#include "query/query_parser.h"
#include "tessel32.h"

namespace tessel {
namespace {

using tessel_test::ExpressionEvaluator;

constexpr const char* kReaderOperators = "|&!";

struct Case {
  const char* query;
  const char* expected;  // the expression, or "status N"
};

void ExpectCases(ExpressionEvaluator& evaluator, const char* operators,
                 const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(evaluator.Run(operators, c.query), c.expected);
    EXPECT_EQ(evaluator.violations(), std::vector<std::string>());
  }
}

// Makes the evaluator behave like the segment reader's: ! and ^ take two operands at a time,
// and ^ and the range have no operation.
void MakeReaderLike(ExpressionEvaluator* evaluator) {
  evaluator->pairOperators = {QueryParserT::kNot, QueryParserT::kCaret};
  evaluator->noOperation = {QueryParserT::kCaret, QueryParserT::kRange};
}

TEST(QueryParser, EvaluatesTheDocumentedExamples) {
  ExpressionEvaluator evaluator;
  ExpectCases(evaluator, kReaderOperators,
              {
                  {"0x61", "(C a)"},
                  {"0x61*", "[a*]"},
                  {"0X6A6b", "(C jk)"},
                  {"0x61 & 0x62 | 0x63", "(& a (| b c))"},
                  {"0x61 & 0x62 & 0x63", "(& a b c)"},
                  {"\"0x61 0x62\":w3", "(\":f3:w3 a b)"},
                  {"\"0x61 (0x62 0x63)\"", "(\" a (| b c))"},
                  {"0x61 - 0x7a", "(- a z)"},
                  {"0x61 - 0x7a & 0x62", "(& (- a z) b)"},  // a range counts as a term
                  {"0x61 0x62 0x63", "(r a b c)"},
                  {"< 0x61 0x62 >", "(< a b)"},
                  {"0x61 w 0x62", "(w a b)"},
                  {"0x61 w:5 0x62", "(w:f5 a b)"},
                  {"0x61 w:w5 0x62", "(w:f5:w5 a b)"},
                  {"(0x61 | 0x62) & 0x63", "(& (| a b) c)"},
                  {"\"0x61 0x62\" \"0x63 0x64\"", "(r (\" a b) (\" c d))"},
                  {"0x61 & 0x62 0x63 | 0x64", "(< (& a b) (| c d))"},
                  {"0x61* | 0x62*", "(| [a*] [b*])"},
                  {"0x61 ; g 0x62 \t\r\n", "(r a b)"},  // other characters are skipped
              });
}

TEST(QueryParser, CallsTheEvaluatorInTheDocumentedOrder) {
  struct Sequence {
    const char* query;
    std::vector<std::string> calls;
  };
  const Sequence sequences[] = {
      {"0x61 & 0x62 | 0x63",
       {"push | b", "push | c", "apply |", "push & a", "push & (| b c)", "apply &"}},
      {"0x61 & 0x62 & 0x63", {"push & a", "push & b", "push & c", "apply &"}},
      {"0x61", {"push C a", "apply C"}},
      {"0x61*", {"wildcard a*"}},
      {"\"0x61 (0x62 0x63)\"",
       {"push | b", "push | c", "apply |", "push \" a", "push \" (| b c)", "apply \""}},
      {"< 0x61 0x62 >", {"push < a", "push < b", "apply <"}},
  };
  ExpressionEvaluator evaluator;
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.query);
    evaluator.Run(kReaderOperators, s.query);
    EXPECT_EQ(evaluator.log(), s.calls);
  }
}

TEST(QueryParser, BindsOperatorsInTheOrderOfTheOperatorString) {
  struct Binding {
    const char* operators;
    const char* query;
    const char* expected;
  };
  const Binding bindings[] = {
      {"|&!", "0x61 | 0x62 & 0x63", "(& (| a b) c)"},
      {"&|!", "0x61 | 0x62 & 0x63", "(| a (& b c))"},
      {"|&!", "0x61 ! 0x62 & 0x63", "(! a (& b c))"},
      {"!&|", "0x61 ! 0x62 & 0x63", "(& (! a b) c)"},
      {"|&!", "0x61 & 0x62 w 0x63", "(w (& a b) c)"},  // w is missing: it binds last
      {"w|&!", "0x61 & 0x62 w 0x63", "(& a (w b c))"},
      {"|&!^", "0x61 ^ 0x62 & 0x63", "(^ a (& b c))"},
      // Operators missing from the string are never reduced.
      {"|", "0x61 & 0x62", "status -21"},
      {"", "0x61 | 0x62", "status -21"},
      {nullptr, "0x61 | 0x62", "status -21"},
      {nullptr, "0x61", "(C a)"},
  };
  ExpressionEvaluator evaluator;
  for (const Binding& b : bindings) {
    SCOPED_TRACE(std::string(b.operators != nullptr ? b.operators : "null") + " " + b.query);
    EXPECT_EQ(evaluator.Run(b.operators, b.query), b.expected);
    EXPECT_EQ(evaluator.violations(), std::vector<std::string>());
  }
}

// Forms where the rewrites as first described loop, fail or lose an operand.
TEST(QueryParser, EvaluatesTheMendedForms) {
  ExpressionEvaluator evaluator;
  MakeReaderLike(&evaluator);
  ExpectCases(evaluator, kReaderOperators,
              {
                  // Each opening quote pairs with the next quote.
                  {"\"0x61 0x62\" & 0x63", "(& (\" a b) c)"},
                  {"0x63 | \"0x61 0x62\" & \"0x64 0x65\"", "(& (| c (\" a b)) (\" d e))"},
                  // ! takes two operands at a time, from the left.
                  {"0x61 ! 0x62 ! 0x63", "(! (! a b) c)"},
                  {"0x61 ! 0x62 ! 0x63 ! 0x64", "(! (! (! a b) c) d)"},
                  // Redundant parentheses go before a lone term is looked up.
                  {"(0x61)", "(C a)"},
                  {"((0x61))", "(C a)"},
                  {"(0x61*)", "[a*]"},
                  // Wildcard terms are expanded wherever they stand.
                  {"0x61 0x62*", "(r a [b*])"},
                  {"0x62* 0x61 0x63?", "(r [b*] a [c?])"},
                  {"\"0x61 0x62*\"", "(\" a [b*])"},
                  // The byte 2A is a literal star; only a written * is a wildcard.
                  {"0x2a", "(C *)"},
                  {"0x2a*", "[\\**]"},
                  {"0x3f?", "[\\??]"},
                  {"0x5c*", "[\\\\*]"},
              });
}

TEST(QueryParser, ReportsEveryFailureStatus) {
  ExpressionEvaluator evaluator;
  ExpectCases(evaluator, kReaderOperators,
              {
                  // -20: a parameter without a number, or first in the query.
                  {":5 0x61", "status -20"},
                  {"0x61 :w", "status -20"},
                  {"0x61 :f", "status -20"},
                  {"0x61 :x3", "status -20"},
                  // -21: an operator reduction that does not start with an operand.
                  {"& 0x61", "status -21"},
                  {"w 0x61 & 0x62", "status -21"},
                  // -22: a group of alternatives in quotes runs to a final parenthesis that
                  // closes an inner group.
                  {"\" 0x61 ( ( 0x62 0x63 )", "status -22"},
                  // -24, -25: parentheses in quotes.
                  {"\" 0x61 ) 0x62 \"", "status -24"},
                  {"\" 0x61 ( 0x62 0x63", "status -25"},
                  {"\" ( 0x61 0x62 \"", "status -25"},
                  // -26: a dash without a term on both sides.
                  {"- 0x61", "status -26"},
                  {"0x61 & - 0x62", "status -26"},
                  {"0x61 - \"0x62 0x63\"", "status -26"},
                  // -27, -28: angle brackets.
                  {"0x61 > 0x62", "status -27"},
                  {"0x61 & 0x62 > 0x63", "status -27"},
                  {"< 0x61 0x62", "status -28"},
                  {"0x61 & 0x62 <", "status -28"},
                  // -29: operators inside quotes, or a quote before a single final token.
                  {"\" 0x61 & 0x62 \"", "status -29"},
                  {"\" 0x61 | 0x62 \"", "status -29"},
                  {"\" 0x61 < 0x62 \"", "status -29"},
                  {"\" 0x61 (0x62 & 0x63) \"", "status -29"},
                  {"\" 0x61", "status -29"},
                  {"\" (0x61 0x62)", "status -29"},
                  // -30: a phrase that runs to the end of the query.
                  {"\" 0x61 0x62", "status -30"},
                  {"\" 0x61 (0x62 0x63)", "status -30"},
                  {"\"0x61 0x62\" \"0x63 0x64", "status -30"},
                  // -31: terms that are no hex numbers, characters that start no token.
                  {"0x616", "status -31"},
                  {"61", "status -31"},
                  {"0y61", "status -31"},
                  {"b", "status -31"},
                  {"0x61 X", "status -31"},
                  {"0x6*1", "status -31"},
              });
}

// Queries the rewrites cannot finish, and queries that leave no vector.
TEST(QueryParser, RejectsUnfinishableQueriesWithMinus21) {
  ExpressionEvaluator evaluator;
  MakeReaderLike(&evaluator);
  ExpectCases(evaluator, kReaderOperators,
              {
                  {"0x61 & & 0x62", "status -21"},
                  {"0x61 & ( 0x62", "status -21"},
                  {"0x61 ^ 0x62", "status -21"},  // ^ is missing from the string
                  {"0x61 & (0x62 0x63)", "status -21"},
                  {"< 0x61 > & 0x62", "status -21"},
                  {"", "status -21"},
                  {" \t ;; ", "status -21"},
                  {"(", "status -21"},
                  {")", "status -21"},
                  {"-", "status -21"},
                  {"<", "status -21"},
                  {">", "status -21"},
                  {"\"", "status -21"},
                  {"&", "status -21"},
                  {"w", "status -21"},
                  {"<>", "status -21"},
                  {"\"\"", "status -21"},
                  {"0x61 \"\"", "status -21"},
                  // Operators without an operation leave no vector.
                  {"0x61 - 0x62", "status -21"},
                  {"(0x61 - 0x62) & 0x63", "status -21"},
              });
  ExpectCases(evaluator, "|&!^", {{"0x61 ^ 0x62", "status -21"}});
}

// Unbalanced parentheses outside quotes are not reported: the stray token reaches the final
// combination and is handed over by its text, which decodes to the empty key.
// Parentheses around an implicit combination only group it; a stray token left at either end
// of the final combination stands for no vector and fails the query.
TEST(QueryParser, FailsOnStrayTokensOfTheFinalCombination) {
  ExpressionEvaluator evaluator;
  ExpectCases(evaluator, kReaderOperators,
              {
                  {"(0x61 0x62)", "(r a b)"},
                  {"((0x61 0x62 0x63))", "(r a b c)"},
                  {"0x61 (", "status -21"},
                  {"( 0x61 0x62", "status -21"},
                  {"0x61 & 0x62 )", "status -21"},
                  {"0x61 \"", "status -21"},
                  {"0x61 & 0x62 &", "status -21"},
              });
}

TEST(QueryParser, PassesParametersToTheTokenBefore) {
  ExpressionEvaluator evaluator;
  ExpectCases(evaluator, kReaderOperators,
              {
                  {"\"0x61 0x62\":7", "(\":f7 a b)"},
                  {"\"0x61 0x62\":f7", "(\":f7 a b)"},
                  {"\"0x61 0x62\" : W 7", "(\":f7:w7 a b)"},
                  {"\"0x61 0x62\":wf7", "(\":f7 a b)"},
                  // A bare number follows the kind of the parameter before it in the query.
                  {"\"0x61 0x62\":w2 & 0x63 w:3 0x64", "(w:f3:w3 (& (\":f2:w2 a b) c) d)"},
                  // ... and only in the same query: a new query starts with f values.
                  {"0x61 w:3 0x62", "(w:f3 a b)"},
                  // Several parameters in a row go to the same token; zeros change nothing.
                  {"0x61 w:w4:f2 0x62", "(w:f2:w4 a b)"},
                  {"0x61 w:3:0 0x62", "(w:f3 a b)"},
                  {"0x61 w:99999999999 0x62", "(w:f4294967295 a b)"},
              });
}

// A store of three operands makes every rewrite apply in parts, each part's result becoming
// the first operand of the rest.
TEST(QueryParser, SplitsBatchesWhenTheOperandStoreIsFull) {
  ExpressionEvaluator evaluator;
  evaluator.storeLimit = 3;
  ExpectCases(evaluator, kReaderOperators,
              {
                  {"0x61 & 0x62 & 0x63 & 0x64 & 0x65", "(& (& a b c) d e)"},
                  {"0x61 & 0x62 & 0x63", "(& a b c)"},
                  {"0x61 | 0x62 | 0x63 | 0x64 & 0x65", "(& (| (| a b c) d) e)"},
                  {"\"0x61 0x62 0x63 0x64 0x65\":2", "(\":f2 (\" a b c) d e)"},
                  {"\"0x61 (0x62 0x63 0x64 0x65) 0x66\"", "(\" a (| (| b c d) e) f)"},
                  {"0x61 0x62 0x63 0x64 0x65", "(r (r a b c) d e)"},
                  {"< 0x61 0x62 0x63 0x64 0x65 >", "(< (< a b c) d e)"},
              });
  evaluator.storeLimit = 2;
  ExpectCases(evaluator, kReaderOperators,
              {
                  {"0x61 w:4 0x62", "(w:f4 a b)"},
                  {"0x61 - 0x62", "(- a b)"},
                  {"0x61 0x62 0x63", "(r (r a b) c)"},
                  {"0x61 & 0x62 0x63 & 0x64", "(< (& a b) (& c d))"},
              });
}

// Whatever call of the evaluator fails, the evaluation stops with its status, and every
// vector made so far is released once, after the operand store was cleared.
TEST(QueryParser, StopsAtAFailingEvaluatorAndReleasesEverything) {
  const char* queries[] = {
      "0x61 & 0x62 | 0x63*",
      "\"0x61 (0x62 0x63*) 0x64\":w2 0x65 ! 0x66",
      "< 0x61 0x62 > 0x63 w 0x64 \"0x65 0x66\"",
      "0x61 - 0x62 & 0x63 0x64 0x65 0x66",
  };
  for (const char* query : queries) {
    ExpressionEvaluator counter;
    counter.storeLimit = 2;
    ASSERT_NE(counter.Run(kReaderOperators, query).rfind("(", 0), std::string::npos) << query;
    for (uint64_t call = 1; call <= counter.calls(); ++call) {
      SCOPED_TRACE(std::string(query) + " failing at call " + std::to_string(call));
      ExpressionEvaluator evaluator;
      evaluator.storeLimit = 2;
      evaluator.failAtCall = call;
      EXPECT_EQ(evaluator.Run(kReaderOperators, query), "status -3");
      EXPECT_EQ(evaluator.violations(), std::vector<std::string>());
    }
  }
}

TEST(QueryParser, DecodesTermsIntoKeysAndPatterns) {
  struct Decoding {
    const char* term;
    const char* key;
    const char* pattern;
  };
  const Decoding decodings[] = {
      {"0x6162", "ab", "ab"},
      {"0X4A4b", "JK", "JK"},
      {"0x61* rest", "a*", "a*"},
      {"0x2a3f5c", "*?\\", "\\*\\?\\\\"},
      {"0x?61*", "?a*", "?a*"},
      {"0x616", "a", "a"},  // a lone final digit ends the term
      {"0x", "''", "''"},
      {")", "''", "''"},
      {"6162", "ab", "ab"},
      {"0x00ff", "\\x00\\xff", "\\x00\\xff"},
  };
  for (const Decoding& d : decodings) {
    SCOPED_TRACE(d.term);
    uint8_t key[256];
    uint8_t pattern[256];
    QueryParserT::DecodeKey(d.term, key);
    EXPECT_EQ(ExpressionEvaluator::Printable(key), d.key);
    EXPECT_EQ(QueryParserT::DecodePattern(d.term, pattern), 1);
    EXPECT_EQ(ExpressionEvaluator::Printable(pattern), d.pattern);
  }
}

TEST(QueryParser, KeepsDecodedTermsWithinAKey) {
  std::string longTerm = "0x";
  for (int i = 0; i < 300; ++i) longTerm += "61";
  uint8_t key[256];
  QueryParserT::DecodeKey(longTerm.c_str(), key);
  EXPECT_EQ(key[0], 255);
  uint8_t pattern[256];
  EXPECT_EQ(QueryParserT::DecodePattern(longTerm.c_str(), pattern), 0);

  std::string stars = "0x";
  for (int i = 0; i < 127; ++i) stars += "2a";
  stars += "*";
  EXPECT_EQ(QueryParserT::DecodePattern(stars.c_str(), pattern), 1);
  EXPECT_EQ(pattern[0], 255);
  stars.insert(2, "2a");
  EXPECT_EQ(QueryParserT::DecodePattern(stars.c_str(), pattern), 0);
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Nothing is recursive, so nesting depth is only a matter of length: groups nested far deeper
// than any call stack could follow finish like any other query, and so do long chains.
TEST(QueryParser, EvaluatesLongAndDeeplyNestedQueries) {
  const int deep = 200000;
  const int many = 20000;
  struct Long {
    std::string query;
    std::string start;  // of the expression, or the whole status
  };
  const Long queries[] = {
      {"\"0x61 " + Repeat("(", deep) + "0x62 0x63" + Repeat(")", deep) + "\"", "(\" a (| b c))"},
      {"\"" + Repeat("(\"0x61 ", deep) + "0x62", "status -30"},
      {Repeat("(", deep) + "0x61" + Repeat(")", deep), "(C a)"},
      {Repeat("< ", deep) + "0x61 0x62" + Repeat(" >", deep), "(< a b)"},
      {Repeat("& ", deep), "status -21"},
      {Repeat("(", deep), "status -21"},
      {"0x61" + Repeat(" & 0x62", many), "(& (& (& "},
      {"0x61" + Repeat(" | 0x62 & 0x63", many), "(& (& (& "},
      {"\"" + Repeat("(0x61 ", many) + "0x62" + Repeat(")", many) + " 0x63\"",
       "(\" (| a (| a (| a"},
      {Repeat("\"0x61 0x62\" ", many), "(r (r (r "},
      {Repeat("0x61 w ", many) + "0x62", "(w (w (w "},
  };
  for (const Long& q : queries) {
    SCOPED_TRACE(q.query.substr(0, 40));
    ExpressionEvaluator evaluator;
    const std::string result = evaluator.Run(kReaderOperators, q.query);
    EXPECT_EQ(result.substr(0, q.start.size()), q.start);
    EXPECT_EQ(evaluator.violations(), std::vector<std::string>());
  }
}

// Random soups of tokens, each under one of a few evaluator configurations: every one ends
// with a vector or a failure status of the parser, never with the call budget exhausted
// (which a loop would do), and never breaks the ownership rules. Pieces mostly stand apart;
// now and then two run together or a character that starts no token slips in.
TEST(QueryParser, EndsEveryRandomTokenSoupWithAStatusOrAVector) {
  const char* pieces[] = {"0x61", "0x62", "0x63", "0x2a", "0x63*", "0x?", "0x", "&", "|",
                          "!",    "^",    "w",    ":3",   ":w2",   ":f1", "\"", "\"", "(",
                          ")",    "-",    "<",    ">",    ";",     "W"};
  const char* strays[] = {"x", "1", "0x6*", "b"};
  const char* operatorStrings[] = {"|&!", "&|!", "!", "", "w|&!^"};
  const std::vector<int32_t> allowed = {IX_OK, -20, -21, -22, -24, -25, -26, -27, -28,
                                        -29, -30, -31};
  std::mt19937 random(20240511);
  std::vector<int> seen(32, 0);
  for (int round = 0; round < 4000; ++round) {
    std::string query;
    const int length = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      query += random() % 50 == 0 ? strays[random() % 4]
                                  : pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
      if (random() % 10 != 0) query += ' ';
    }
    ExpressionEvaluator evaluator;
    const uint32_t limits[] = {2, 3, 128};
    evaluator.storeLimit = limits[random() % 3];
    if (random() % 2 == 0) MakeReaderLike(&evaluator);
    evaluator.callBudget = 8 * query.size() + 16;
    const char* operators = operatorStrings[random() % 5];
    SCOPED_TRACE(std::string(operators) + " | " + query);
    const std::string result = evaluator.Run(operators, query);
    int32_t status = IX_OK;
    if (result.rfind("status ", 0) == 0) status = std::stoi(result.substr(7));
    ASSERT_NE(std::find(allowed.begin(), allowed.end(), status), allowed.end()) << result;
    ASSERT_EQ(evaluator.violations(), std::vector<std::string>());
    ++seen[-status];
  }
  // Enough soups get past the tokeniser and the rewrites to make the test worth its name.
  EXPECT_GT(seen[0], 100);
  EXPECT_GT(seen[-IX_ERR_QUERY], 200);
  EXPECT_LT(seen[-IX_ERR_HEX_TERM], 2000);
}

}  // namespace
}  // namespace tessel
