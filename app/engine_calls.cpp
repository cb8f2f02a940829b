/*
 * Hands the arguments of each member unchanged to the engine and keeps no state of its own, so a
 * derived class can replace one call without affecting the others. No status is examined here;
 * checking it is left to the caller. The pointers returned by CreateIndexManager and ProcessQuery
 * are passed on as they come, and the caller has to hold them and give them to the later calls.
 */
#include "engine_calls.h"

#include "tessel32.h"

namespace tessel {

void* EngineCalls::CreateIndexManager(int32_t* status) { return ixCreateIndexManager(status); }

// Only the pointer value is passed, so the caller's own copy is not cleared and must not be used
// as a live manager afterwards.
void EngineCalls::DestroyIndexManager(void* manager, int32_t* status) {
  ixDestroyIndexManager(manager, status);
}

void EngineCalls::CloseIndex(void* manager, int32_t* status) { ixCloseIndex(manager, status); }

void EngineCalls::EndRetrievalSession(void* manager, int32_t* status) {
  ixEndRetrievalSession(manager, status);
}

// No buffer size is passed along, so the caller must provide enough room for the message.
void EngineCalls::GetStatusMessage(const int32_t* status, char* output) {
  ixGetStatusMessage(status, output);
}

void EngineCalls::OpenIndex(void* manager, const char* index_file_name, int32_t* status) {
  ixOpenIndex(manager, index_file_name, status);
}

void EngineCalls::StartRetrievalSession(void* manager, int32_t* status) {
  ixStartRetrievalSession(manager, status);
}

// The signature has neither a status nor an output size: a failure cannot be reported through it,
// and the room in output is the caller's responsibility.
void EngineCalls::ConvertQuery(const char* query, char* output) { ixConvertQuery(query, output); }

// The result is the vector argument of the hit and record calls below, and DeleteResultVector is
// its counterpart for release.
void* EngineCalls::ProcessQuery(void* manager, const char* operators, const char* query,
                                int32_t* status) {
  return ixProcessQuery(manager, operators, query, status);
}

void EngineCalls::DeleteResultVector(void* vector, int32_t* status) {
  ixDeleteResultVector(vector, status);
}

void EngineCalls::NumHits(void* vector, uint32_t* hits, uint32_t* records, uint32_t* positions,
                          int32_t* status) {
  ixNumHits(vector, hits, records, positions, status);
}

void EngineCalls::VectorCurrentHit(void* vector, uint32_t* record, uint32_t* word,
                                   uint32_t* weight, int32_t* status) {
  ixVectorCurrentHit(vector, record, word, weight, status);
}

void EngineCalls::VectorNextHit(void* vector, uint32_t* record, uint32_t* word,
                                uint32_t* weight, int32_t* status) {
  ixVectorNextHit(vector, record, word, weight, status);
}

void EngineCalls::VectorPreviousHit(void* vector, uint32_t* record, uint32_t* word,
                                    uint32_t* weight, int32_t* status) {
  ixVectorPreviousHit(vector, record, word, weight, status);
}

void EngineCalls::VectorNextRecord(void* vector, uint32_t* record, uint32_t* word,
                                   uint32_t* weight, int32_t* status) {
  ixVectorNextRecord(vector, record, word, weight, status);
}

void EngineCalls::VectorPreviousRecord(void* vector, uint32_t* record, uint32_t* word,
                                       uint32_t* weight, int32_t* status) {
  ixVectorPreviousRecord(vector, record, word, weight, status);
}

// Has no outputs for record, word or weight, so a caller that wants them after rewinding needs
// another call.
void EngineCalls::VectorRewind(void* vector, int32_t* status) { ixVectorRewind(vector, status); }

}  // namespace tessel
