// ExpressionEvaluator: a QueryParserT whose evaluator builds a printable expression instead of
// result vectors, for the parser's tests and its fuzz target. A vector is a node holding the
// text of the expression it stands for: "(& a (| b c))" for an apply of & to a and the result
// of |, ":f3:w3" after the operator for its parameters, "[a*]" for a wildcard term's union and
// '' for the empty key. Plain terms are shown decoded from hex.
//
// It also checks how the parser treats the evaluator: every vector is released exactly once
// unless it is the result, no released vector is pushed, no vector is released while it is a
// stored operand, every apply has operands pushed with one code. Breaches are collected in
// violations(). The operand store fills like the segment reader's: at storeLimit operands, or
// at two for the operators in pairOperators. Operators in noOperation yield no vector. A
// failure can be injected at the n-th call, and calls beyond callBudget fail with -99 so that a
// parser that loops ends.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "query/query_parser.h"
#include "tessel32.h"

namespace tessel_test {

class ExpressionEvaluator : public tessel::QueryParserT {
 public:
  static constexpr int32_t kBudgetExceeded = -99;
  static constexpr size_t kLongestText = 200;

  uint32_t storeLimit = 128;
  std::set<uint32_t> pairOperators;
  std::set<uint32_t> noOperation;
  uint64_t callBudget = 1000000;
  uint64_t failAtCall = 0;  // 1-based; 0 injects nothing
  int32_t injectedStatus = IX_ERR_READ;

  // Evaluates query; returns the expression of the result or "status N".
  std::string Run(const char* operators, const std::string& query) {
    nodes_.clear();
    known_.clear();
    operands_.clear();
    violations_.clear();
    calls_ = 0;
    log_.clear();
    void* result = nullptr;
    const int32_t status = Evaluate(operators, query.c_str(), &result);
    CheckOwnership(status, result);
    if (status != IX_OK) return "status " + std::to_string(status);
    return Node(result)->text;
  }

  const std::vector<std::string>& violations() const { return violations_; }
  const std::vector<std::string>& log() const { return log_; }
  uint64_t calls() const { return calls_; }

  static std::string Printable(const uint8_t* key) {
    if (key[0] == 0) return "''";
    std::string text;
    for (uint32_t i = 1; i <= key[0]; ++i) {
      const uint8_t byte = key[i];
      if (byte > ' ' && byte < 0x7F) {
        text += static_cast<char>(byte);
      } else {
        static const char kHex[] = "0123456789abcdef";
        text += "\\x";
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
      }
    }
    return text;
  }

 protected:
  void* ApplyOperator(uint32_t code, const OperatorParameters& parameters,
                      int32_t* status) override {
    if (!Call(status)) return nullptr;
    if (operands_.empty()) Violation("apply without operands");
    std::string label = Label(operands_.empty() ? code : operands_.front().second);
    for (const auto& operand : operands_) {
      if (operand.second != operands_.front().second) Violation("mixed push codes");
    }
    if (parameters.fValue != 0) label += ":f" + std::to_string(parameters.fValue);
    if (parameters.window != 0) label += ":w" + std::to_string(parameters.window);
    log_.push_back("apply " + label);
    if (noOperation.count(code) != 0) return nullptr;
    std::string text = "(" + label;
    for (const auto& operand : operands_) {
      if (text.size() < kLongestText) text += " " + operand.first;
    }
    return NewNode(text + ")");
  }

  void* EvaluateWildcardTerm(const char* term, int32_t* status) override {
    if (!Call(status)) return nullptr;
    uint8_t pattern[256];
    const std::string text = DecodePattern(term, pattern) != 0 ? Printable(pattern) : "too long";
    log_.push_back("wildcard " + text);
    return NewNode(std::string("[").append(text).append("]"));
  }

  void PushOperand(void* vector, const char* term, uint32_t code, int32_t* status) override {
    if (!Call(status)) return;
    if ((vector == nullptr) == (term == nullptr)) Violation("push needs a vector or a term");
    std::string text;
    if (vector != nullptr) {
      if (Node(vector)->released) Violation("pushed a released vector");
      text = Node(vector)->text;
    } else {
      uint8_t key[256];
      DecodeKey(term, key);
      text = Printable(key);
    }
    log_.push_back("push " + Label(code) + " " + text);
    operands_.emplace_back(text, code);
    pushedVectors_.push_back(vector);
    const bool pair = pairOperators.count(code) != 0;
    if (operands_.size() >= storeLimit || (pair && operands_.size() >= 2)) *status = IX_FULL;
  }

  void ClearOperands() override {
    operands_.clear();
    pushedVectors_.clear();
  }

  void ReleaseVector(void* vector) override {
    ExpressionNode* node = Node(vector);
    if (node == nullptr) return Violation("released an unknown vector");
    if (node->released) return Violation("released a vector twice: " + node->text);
    for (void* stored : pushedVectors_) {
      if (stored == vector) Violation("released a stored operand: " + node->text);
    }
    node->released = true;
  }

 private:
  struct ExpressionNode {
    std::string text;
    bool released = false;
  };

  bool Call(int32_t* status) {
    if (*status != IX_OK) Violation("status word not cleared before a call");
    ++calls_;
    if (calls_ == failAtCall) {
      *status = injectedStatus;
      return false;
    }
    if (calls_ > callBudget) {
      *status = kBudgetExceeded;
      return false;
    }
    return true;
  }

  // Long expressions are cut, so that huge queries cost linear time here too.
  void* NewNode(const std::string& text) {
    nodes_.push_back(ExpressionNode{text.substr(0, kLongestText)});
    known_.insert(&nodes_.back());
    return &nodes_.back();
  }

  ExpressionNode* Node(void* vector) {
    return known_.count(vector) != 0 ? static_cast<ExpressionNode*>(vector) : nullptr;
  }

  // Every vector but the result is released when Evaluate returns, and the store is empty.
  void CheckOwnership(int32_t status, void* result) {
    if ((status == IX_OK) != (result != nullptr)) Violation("status and result disagree");
    if (!operands_.empty()) Violation("operands left in the store");
    for (ExpressionNode& node : nodes_) {
      const bool isResult = &node == result;
      if (isResult && node.released) Violation("the result was released");
      if (!isResult && !node.released) Violation("leaked " + node.text);
    }
  }

  void Violation(const std::string& what) { violations_.push_back(what); }

  static std::string Label(uint32_t code) {
    switch (code) {
      case kAngleGroup: return "<";
      case kImplicit: return "r";
      case kSingleTerm: return "C";
      default: return std::string(1, static_cast<char>(code));
    }
  }

  std::deque<ExpressionNode> nodes_;
  std::unordered_set<void*> known_;
  std::vector<std::pair<std::string, uint32_t>> operands_;
  std::vector<void*> pushedVectors_;
  std::vector<std::string> violations_;
  std::vector<std::string> log_;
  uint64_t calls_ = 0;
};

}  // namespace tessel_test
