// SegmentQueryT: evaluates one query in one segment. The query parser drives it through its
// evaluator operations: operands are pushed as vectors or as term texts, which are looked up
// only when their operator is applied; operators become set operations of a QueryProcessorT
// in batches of at most 64 operands, each batch's result opening the next; a wildcard term
// becomes the union of every key of the segment that matches it (KeyUnionT).
//
// Made per segment and query by SegmentSetT::ProcessQuery. The vectors it hands the parser
// are result-vector handles; the parser owns them and gives them back through ReleaseVector.
// The segment reader is borrowed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "query/query_parser.h"
#include "retrieval/query_processor.h"

namespace tessel {

class IndexReaderT;
class QueryVectorBaseT;

class SegmentQueryT final : public QueryParserT {
 public:
  explicit SegmentQueryT(IndexReaderT* reader);
  ~SegmentQueryT() override;

  // The result vector of the query in this segment, its records numbered within the segment;
  // null with the status when the query fails.
  std::unique_ptr<QueryVectorBaseT> Run(const char* operators, const char* query,
                                        int32_t* status);

 protected:
  void* ApplyOperator(uint32_t code, const OperatorParameters& parameters,
                      int32_t* status) override;
  void* EvaluateWildcardTerm(const char* term, int32_t* status) override;
  void PushOperand(void* vector, const char* term, uint32_t code, int32_t* status) override;
  void ClearOperands() override;
  void ReleaseVector(void* vector) override;

 private:
  struct Operand {
    const char* term;  // the term's text inside the query, or null for a vector
    QueryVectorBaseT* vector;
  };

  // The term vector of a term text, walked as the operator of code walks its operands: its
  // key's list, or an empty vector when the segment does not hold the key.
  std::unique_ptr<QueryVectorBaseT> TermVector(const char* term, uint32_t code, int32_t* status);
  // Adds operands of the operator of code from *next on until the batch is full or the table
  // is used up; term vectors made for term texts go to owned.
  int32_t AddBatch(uint32_t code, uint32_t* next,
                   std::vector<std::unique_ptr<QueryVectorBaseT>>* owned);
  // Calls visit(reader_) on every key of the compiled pattern, the reader standing on it:
  // 0, or the first failure of the walk or of a visit.
  template <typename Visit>
  int32_t ForEachMatch(Visit visit);

  IndexReaderT* reader_;
  QueryProcessorT processor_;
  std::array<Operand, QueryProcessorT::kMaxOperands> operands_;
  uint32_t operandCount_ = 0;
};

}  // namespace tessel
