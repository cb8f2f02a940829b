/*
 * Turns the opaque handles that callers hold back into query vectors, runs one operation on them
 * and answers with a status. Operations common to both kinds of vector go through
 * VectorFromHandle; appending, stepping back and counting go through ResultVector, which also
 * checks the kind. The cursor lives in the vector, so a call carries on from where the last one on
 * that handle left it. VectorHandle passes ownership to the handle, and DeleteResultVector ends
 * it.
 */
#include "retrieval/result_vector.h"

#include "retrieval/uncompressed_query_vector.h"
#include "tessel32.h"

namespace tessel {
namespace {

UncompressedQueryVectorT* ResultVector(void* handle) {
  QueryVectorBaseT* vector = VectorFromHandle(handle);
  // The kind must be tested before the downcast. Null stands for a null handle and for a term
  // vector alike, so callers need one check for both.
  if (vector == nullptr || vector->kind() != QueryVectorBaseT::Kind::kResult) return nullptr;
  return static_cast<UncompressedQueryVectorT*>(vector);
}

void Store(uint32_t* out, uint32_t value) {
  if (out != nullptr) *out = value;
}

void CopyHit(const HitT& hit, uint32_t* record, uint32_t* word, uint32_t* weight) {
  Store(record, hit.record);
  Store(word, hit.word);
  Store(weight, hit.weight);
}

// Copies the hit the cursor is on after a move that answered status, unless it failed.
int32_t Report(int32_t status, const QueryVectorBaseT& vector, uint32_t* record, uint32_t* word,
               uint32_t* weight) {
  if (status >= 0) CopyHit(vector.Current(), record, word, weight);
  return status;
}

}  // namespace

// The parameter type converts a derived vector to its base part before the address becomes a void
// pointer. VectorFromHandle casts back to exactly that type, so handles must be made here.
void* VectorHandle(std::unique_ptr<QueryVectorBaseT> vector) { return vector.release(); }

QueryVectorBaseT* VectorFromHandle(void* handle) { return static_cast<QueryVectorBaseT*>(handle); }

void* CreateResultVector(int32_t* status) {
  return VectorHandle(UncompressedQueryVectorT::CreateResult(status));
}

int32_t DeleteResultVector(void* handle) {
  // The virtual destructor lets this free either kind of vector, and deleting null does nothing.
  delete VectorFromHandle(handle);
  return IX_OK;
}

int32_t VectorRewind(void* handle) {
  QueryVectorBaseT* vector = VectorFromHandle(handle);
  return vector ? vector->Rewind() : IX_ERR_NOT_INDEX;
}

int32_t VectorAddHit(void* handle, uint32_t record, uint32_t word) {
  UncompressedQueryVectorT* vector = ResultVector(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  HitT hit;
  hit.record = record;
  hit.word = word;
  return vector->Append(hit);
}

int32_t VectorCurrentHit(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight) {
  QueryVectorBaseT* vector = VectorFromHandle(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  // Only result vectors are tested: a term vector not yet on a hit answers with record 0 and word
  // 0.
  if (vector->kind() == QueryVectorBaseT::Kind::kResult && vector->Entries() == 0) {
    return IX_ERR_NO_CURRENT_HIT;
  }
  CopyHit(vector->Current(), record, word, weight);
  return IX_OK;
}

int32_t VectorNextHit(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight) {
  QueryVectorBaseT* vector = VectorFromHandle(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  // Report takes the vector by reference and asks for Current() only after the move, so it copies
  // the new hit.
  return Report(vector->Next(), *vector, record, word, weight);
}

int32_t VectorNextRecord(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight) {
  QueryVectorBaseT* vector = VectorFromHandle(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  return Report(vector->NextRecord(), *vector, record, word, weight);
}

int32_t VectorPreviousHit(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight) {
  UncompressedQueryVectorT* vector = ResultVector(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  return Report(vector->Previous(), *vector, record, word, weight);
}

int32_t VectorPreviousRecord(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight) {
  UncompressedQueryVectorT* vector = ResultVector(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  return Report(vector->PreviousRecord(), *vector, record, word, weight);
}

int32_t NumHits(void* handle, uint32_t* hits, uint32_t* records, uint32_t* positions) {
  UncompressedQueryVectorT* vector = ResultVector(handle);
  if (vector == nullptr) return IX_ERR_NOT_INDEX;
  Store(hits, vector->TotalHits());
  Store(records, vector->Records());
  Store(positions, vector->Positions());
  return IX_OK;
}

}  // namespace tessel
