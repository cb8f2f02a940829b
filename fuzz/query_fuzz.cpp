// libFuzzer target for the query language: the input's first byte picks the evaluator's
// configuration and operator string, the rest is a user query. The query is converted into a
// buffer of exactly the documented capacity, and both the converted and the raw text are
// evaluated by the parser with an evaluator that records expressions and checks how vectors
// are owned. Any write past the buffer, loop (the evaluator's call budget), status outside the
// parser's own or ownership breach aborts.
//
// clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iengine -Iengine/include \
//   fuzz/query_fuzz.cpp engine/query/*.cpp -o /tmp/query_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/query/expression_evaluator.h"
#include "query/query_conversion.h"
#include "tessel32.h"

namespace {

bool IsParserStatus(int32_t status) {
  return status == IX_OK || status == IX_ERR_BAD_PARAMETER || status == IX_ERR_QUERY ||
         status == IX_ERR_QUOTES ||
         (status <= IX_ERR_EXTRA_RIGHT_PAREN && status >= IX_ERR_HEX_TERM);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void Evaluate(uint8_t configuration, const std::string& query) {
  static const char* const kOperatorStrings[] = {"|&!", "&|!", "!", "", "w|&!^", "^!|&"};
  static const uint32_t kStoreLimits[] = {2, 3, 128, 5};
  tessel_test::ExpressionEvaluator evaluator;
  evaluator.storeLimit = kStoreLimits[configuration & 3];
  if ((configuration & 4) != 0) {
    evaluator.pairOperators = {tessel::QueryParserT::kNot, tessel::QueryParserT::kCaret};
    evaluator.noOperation = {tessel::QueryParserT::kCaret, tessel::QueryParserT::kRange};
  }
  evaluator.callBudget = 8 * query.size() + 16;
  const std::string result = evaluator.Run(kOperatorStrings[(configuration >> 3) % 6], query);
  if (result.rfind("status ", 0) == 0) Check(IsParserStatus(std::stoi(result.substr(7))));
  Check(evaluator.violations().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The query ends at its first zero byte, as a C string does.
  const std::string query(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = query.c_str();
  const size_t capacity = tessel::ConvertedQueryCapacity(text.size());
  std::unique_ptr<char[]> converted(new char[capacity]);
  tessel::ConvertQuery(text.c_str(), converted.get());
  Check(std::string(converted.get()).size() < capacity);
  Evaluate(data[0], converted.get());
  Evaluate(data[0], text);
  return 0;
}
