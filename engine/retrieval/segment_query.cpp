/*
 * Answers a query over one segment, read through reader_. Run starts the evaluation and takes over
 * the vector behind the resulting handle. Operands wait in a fixed table as term text or as ready
 * vectors; ApplyOperator opens the terms, feeds the table to processor_ in batches and returns the
 * last batch's result. Wildcard terms take another path, uniting the lists of the matching keys.
 */
#include "retrieval/segment_query.h"

#include "retrieval/compressed_query_vector.h"
#include "retrieval/index_reader.h"
#include "retrieval/key_union.h"
#include "retrieval/result_vector.h"
#include "retrieval/uncompressed_query_vector.h"
#include "tessel32.h"

namespace tessel {
namespace {

// An empty result stands on record 0: it has never held a hit and matches nothing.
std::unique_ptr<QueryVectorBaseT> EmptyVector(int32_t* status) {
  return UncompressedQueryVectorT::CreateResult(status);
}

}  // namespace

SegmentQueryT::SegmentQueryT(IndexReaderT* reader) : reader_(reader) {}

SegmentQueryT::~SegmentQueryT() = default;

std::unique_ptr<QueryVectorBaseT> SegmentQueryT::Run(const char* operators, const char* query,
                                                     int32_t* status) {
  void* result = nullptr;
  *status = Evaluate(operators, query, &result);
  if (*status != IX_OK) return nullptr;
  return std::unique_ptr<QueryVectorBaseT>(VectorFromHandle(result));
}

std::unique_ptr<QueryVectorBaseT> SegmentQueryT::TermVector(const char* term, uint32_t code,
                                                             int32_t* status) {
  // Room for a length byte and up to 255 key bytes.
  uint8_t key[256];
  DecodeKey(term, key);
  int32_t found;
  uint32_t records;
  uint32_t hits;
  *status = reader_->FindTerm(key, &found, &records, &hits);
  if (*status != IX_OK) return nullptr;
  // A term the segment lacks is no failure: the operator still gets an operand, one without hits.
  if (!found) return EmptyVector(status);
  return reader_->MakeTermVector(status, QueryProcessorT::Skips(code)
                                             ? IndexReaderT::Walk::kSkipping
                                             : IndexReaderT::Walk::kInOrder);
}

// Opens terms only as their batch comes up. Vectors made here go into owned, since processor_ gets
// bare pointers that must last until Apply; vectors already in the table are not owned here.
int32_t SegmentQueryT::AddBatch(uint32_t code, uint32_t* next,
                                std::vector<std::unique_ptr<QueryVectorBaseT>>* owned) {
  while (*next < operandCount_) {
    const Operand& operand = operands_[(*next)++];
    QueryVectorBaseT* vector = operand.vector;
    if (operand.term != nullptr) {
      int32_t status;
      owned->push_back(TermVector(operand.term, code, &status));
      if (!owned->back()) return status;
      vector = owned->back().get();
    }
    int32_t full = IX_OK;
    if (processor_.AddOperand(vector, &full) == QueryProcessorT::kRefused) return IX_ERR_GENERAL;
    // The operand that filled the batch has been taken, and next already points past it, so the
    // following batch starts with the one after.
    if (full == IX_FULL) return IX_OK;
  }
  return IX_OK;
}

// Operators with more operands than a tournament takes are evaluated in batches: each batch's
// result is the first operand of the next, so the last batch's result covers them all.
void* SegmentQueryT::ApplyOperator(uint32_t code, const OperatorParameters& parameters,
                                   int32_t* status) {
  std::unique_ptr<QueryVectorBaseT> partial;
  uint32_t next = 0;
  // If a batch held four operands, ten would take three passes: four, then the partial result with
  // three more, then again with the last three.
  do {
    processor_.Reset();
    std::vector<std::unique_ptr<QueryVectorBaseT>> owned;
    if (partial) {
      *status = partial->Rewind();
      if (*status != IX_OK) return nullptr;
      int32_t full = IX_OK;
      processor_.AddOperand(partial.get(), &full);
      // Moving the pointer leaves the vector where it is, so processor_ can still read it, and
      // frees partial for this pass's result.
      owned.push_back(std::move(partial));
    }
    *status = AddBatch(code, &next, &owned);
    if (*status != IX_OK) return nullptr;
    partial = processor_.Apply(code, parameters.fValue, reader_->Mode(), status);
    if (*status != IX_OK || !partial) return nullptr;
  } while (next < operandCount_);
  return VectorHandle(std::move(partial));
}

void* SegmentQueryT::EvaluateWildcardTerm(const char* term, int32_t* status) {
  uint8_t pattern[256];
  if (!DecodePattern(term, pattern)) {
    *status = IX_ERR_QUERY;
    return nullptr;
  }
  reader_->CompilePattern(pattern + 1, pattern[0]);
  KeyUnionT keys(reader_->Mode());
  *status = ForEachMatch(
      [&keys](IndexReaderT* reader) { return keys.AddKey(reader->CurrentTermInfo()); });
  if (*status != IX_OK) return nullptr;
  std::unique_ptr<UncompressedQueryVectorT> result = keys.TakeResult(reader_, status);
  return result ? VectorHandle(std::move(result)) : nullptr;
}

// Stops at the first visit that fails and returns its status. Running out of matches is the normal
// end and gives IX_OK. The pattern must be compiled beforehand.
template <typename Visit>
int32_t SegmentQueryT::ForEachMatch(Visit visit) {
  uint8_t key[256];
  uint32_t length = 0;
  int32_t status;
  for (reader_->FirstMatch(key, &length, &status); status == IX_FOUND;
       reader_->NextMatch(key, &length, &status)) {
    const int32_t visited = visit(reader_);
    if (visited != IX_OK) return visited;
  }
  return status == IX_NOT_FOUND ? IX_OK : status;
}

// Two operands fill the table of a binary operator that takes no more than two.
void SegmentQueryT::PushOperand(void* vector, const char* term, uint32_t code,
                                int32_t* status) {
  QueryVectorBaseT* operand = VectorFromHandle(vector);
  if (operand != nullptr) {
    *status = operand->Rewind();
    if (*status != IX_OK) return;
  }
  if (operandCount_ == operands_.size()) {
    *status = IX_ERR_GENERAL;
    return;
  }
  operands_[operandCount_++] = Operand{term, operand};
  const bool pair = code == QueryParserT::kNot || code == QueryParserT::kCaret;
  // IX_FULL still means the operand was stored: for kNot the first push leaves room, the second
  // reports full.
  if ((pair && operandCount_ >= 2) || operandCount_ == operands_.size()) *status = IX_FULL;
}

// Frees no vectors; old entries are simply overwritten by later pushes.
void SegmentQueryT::ClearOperands() { operandCount_ = 0; }

void SegmentQueryT::ReleaseVector(void* vector) { DeleteResultVector(vector); }

}  // namespace tessel
