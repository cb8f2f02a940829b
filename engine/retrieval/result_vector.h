// The result-vector calls behind the engine's exported vector functions, over the handles that
// callers hold. A handle is the address of a vector's QueryVectorBaseT part, as VectorHandle
// makes it. Each call answers the status the export hands back: a null handle gives -13
// (except for deleting, which accepts null), and so does a hit operation only result vectors
// have when the handle is a term vector. Output pointers that are null are not written.
#pragma once

#include <cstdint>
#include <memory>

#include "retrieval/query_vector_base.h"

namespace tessel {

void* VectorHandle(std::unique_ptr<QueryVectorBaseT> vector);
QueryVectorBaseT* VectorFromHandle(void* handle);

// A new empty result vector with the standard window; null with status -1.
void* CreateResultVector(int32_t* status);
int32_t DeleteResultVector(void* handle);
int32_t VectorRewind(void* handle);
// Appends (record, word) with count 1, weight 1 and both flags 0; -13 for a term vector.
int32_t VectorAddHit(void* handle, uint32_t record, uint32_t word);
// The current hit; -19 for an empty result vector, whose outputs stay as they were.
int32_t VectorCurrentHit(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight);
// Each moves the cursor and, unless the status is negative, copies the hit it is on (at either
// end: the last or first hit again, with status 1).
int32_t VectorNextHit(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight);
int32_t VectorNextRecord(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight);
int32_t VectorPreviousHit(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight);
int32_t VectorPreviousRecord(void* handle, uint32_t* record, uint32_t* word, uint32_t* weight);
// Hits, distinct records and positions (hits whose word is above the previous hit's word in
// the same record) of a result vector.
int32_t NumHits(void* handle, uint32_t* hits, uint32_t* records, uint32_t* positions);

}  // namespace tessel
