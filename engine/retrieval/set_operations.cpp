/*
 * Gives the three set operations one shared path: both handles are resolved to vectors, a is
 * queued before b on a processor that lives for this call only, and the operation passed in as a
 * lambda builds the result.
 */
#include "retrieval/set_operations.h"

#include <memory>

#include "retrieval/query_processor.h"
#include "retrieval/result_vector.h"
#include "retrieval/uncompressed_query_vector.h"
#include "tessel32.h"

namespace tessel {
namespace {

template <typename Operation>
void* Combine(void* a, void* b, Operation operation, int32_t* status) {
  *status = IX_OK;
  QueryVectorBaseT* first = VectorFromHandle(a);
  QueryVectorBaseT* second = VectorFromHandle(b);
  if (first == nullptr || second == nullptr) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  // Operand order matters to Not, which keeps hits of the first operand in records where the
  // second has none.
  QueryProcessorT processor;
  processor.AddOperand(first, status);
  processor.AddOperand(second, status);
  return VectorHandle(operation(processor, status));
}

}  // namespace

void* VectorAnd(void* a, void* b, int32_t* status) {
  return Combine(
      a, b, [](QueryProcessorT& p, int32_t* s) { return p.And(0, s); }, status);
}

void* VectorOr(void* a, void* b, int32_t* status) {
  return Combine(
      a, b, [](QueryProcessorT& p, int32_t* s) { return p.Or(s); }, status);
}

void* VectorNot(void* a, void* b, int32_t* status) {
  return Combine(
      a, b, [](QueryProcessorT& p, int32_t* s) { return p.Not(s); }, status);
}

}  // namespace tessel
