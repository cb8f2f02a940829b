// The 36 exported functions. Each clears the caller's status word, checks the handle it was
// given and hands the call to the engine object behind it; nothing throws across here.
#include <cstring>
#include <new>

#include "api/handle_tag.h"
#include "api/index_manager.h"
#include "api/status_messages.h"
#include "indexing/indexer.h"
#include "query/query_conversion.h"
#include "retrieval/result_vector.h"
#include "retrieval/segment_set.h"
#include "retrieval/set_operations.h"
#include "stemmer/english_stemmer.h"
#include "tessel32.h"

using tessel::IndexerT;
using tessel::IndexManagerT;
using tessel::SegmentSetT;

namespace {

// The manager behind handle, or null with status -13 when handle is not a live manager.
IndexManagerT* Manager(void* handle, int32_t* status) {
  if (!tessel::HasHandleTag(handle)) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  return static_cast<IndexManagerT*>(handle);
}

// The session behind handle when it can take words: -13 for a null handle or word, -34 for
// anything else that is not a live session.
IndexerT* Session(void* handle, const WordKey* word, int32_t* status) {
  if (handle == nullptr || word == nullptr) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  IndexerT* session = static_cast<IndexerT*>(handle);
  if (!tessel::HasHandleTag(handle) || !session->Accepts()) {
    *status = IX_ERR_NOT_INDEXING;
    return nullptr;
  }
  return session;
}

// The loaded segments of the manager behind handle, for browsing with cursor: -13 for a null
// handle or cursor, -17 without an open index, -33 outside a retrieval session.
SegmentSetT* SearchableSegments(void* handle, KeyRecord* cursor, int32_t* status) {
  IndexManagerT* manager = Manager(handle, status);
  if (manager == nullptr) return nullptr;
  if (cursor == nullptr) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  if (!manager->IsOpen()) {
    *status = IX_ERR_NOT_LOADED;
    return nullptr;
  }
  if (!manager->IsRetrieving()) {
    *status = IX_ERR_NOT_SEARCHING;
    return nullptr;
  }
  return manager->Segments();
}

void CopyCounts(const KeyRecord& cursor, uint32_t* records, uint32_t* hits) {
  if (records != nullptr) *records = cursor.records;
  if (hits != nullptr) *hits = cursor.hits;
}

// Keys are copied out as a length byte and the characters.
void CopyKey(const KeyRecord& cursor, unsigned char* key, uint32_t* records, uint32_t* hits) {
  if (key != nullptr) std::memcpy(key, cursor.key, cursor.key[0] + 1u);
  CopyCounts(cursor, records, hits);
}

}  // namespace

extern "C" {

void* ixCreateIndexManager(int32_t* status) {
  *status = IX_OK;
  IndexManagerT* manager = new (std::nothrow) IndexManagerT();
  if (manager == nullptr) *status = IX_ERR_MEMORY;
  return manager;
}

void ixDestroyIndexManager(void* manager, int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) delete m;
}

void ixCreateIndex(void* manager, const char* indexFileName, int32_t indexMode,
                   int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) *status = m->CreateIndex(indexFileName, indexMode);
}

void ixOpenIndex(void* manager, const char* indexFileName, int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) *status = m->OpenIndex(indexFileName);
}

void ixCloseIndex(void* manager, int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) *status = m->CloseIndex();
}

void ixNumberOfRecordsInIndex(void* manager, uint32_t* records, int32_t* status) {
  *status = IX_OK;
  *records = 0;
  if (IndexManagerT* m = Manager(manager, status)) *records = m->RecordTotal();
  *status = IX_OK;
}

void ixOptomizeIndex(void* manager, int32_t segmentCount, int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) *status = m->OptimiseIndex(segmentCount);
}

void* ixStartIndexingSession(void* manager, void* buffer1, int32_t size1, void* buffer2,
                             int32_t size2, void* buffer3, int32_t size3, int32_t* status) {
  *status = IX_OK;
  IndexManagerT* m = Manager(manager, status);
  if (m == nullptr) return nullptr;
  return m->StartIndexing(buffer1, size1, buffer2, size2, buffer3, size3, status);
}

void ixIndexWord(void* session, WordKey* word, int32_t* status) {
  *status = IX_OK;
  if (IndexerT* s = Session(session, word, status)) *status = s->IndexWord(*word, 0);
}

void ixIndexWordSpecial(void* session, WordKey* word, int32_t special, int32_t,
                        int32_t* status) {
  *status = IX_OK;
  if (IndexerT* s = Session(session, word, status)) *status = s->IndexWord(*word, special);
}

void ixIncrementRecord(void* session, WordKey* word, int32_t* status) {
  *status = IX_OK;
  if (IndexerT* s = Session(session, word, status)) *status = s->IncrementRecord(*word);
}

void ixEndIndexingSession(void* manager, void* session, WordKey* word, int32_t* status) {
  *status = IX_OK;
  IndexManagerT* m = Manager(manager, status);
  if (m == nullptr) return;
  if (word == nullptr) {
    *status = IX_ERR_NOT_INDEX;
  } else if (m->Session(session) == nullptr) {
    *status = IX_ERR_NOT_INDEXING;
  } else {
    *status = m->EndIndexing(*word);
  }
}

void ixStartRetrievalSession(void* manager, int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) *status = m->StartRetrieval();
}

void ixEndRetrievalSession(void* manager, int32_t* status) {
  *status = IX_OK;
  if (IndexManagerT* m = Manager(manager, status)) *status = m->EndRetrieval();
}

void* ixProcessQuery(void* manager, const char* operators, const char* query,
                     int32_t* status) {
  *status = IX_OK;
  IndexManagerT* m = Manager(manager, status);
  if (m == nullptr) return nullptr;
  if (query == nullptr) {
    *status = IX_ERR_QUERY;
    return nullptr;
  }
  if (!m->IsOpen()) {
    *status = IX_ERR_NOT_LOADED;
    return nullptr;
  }
  if (!m->IsRetrieving() || m->Segments()->Empty()) {
    *status = IX_ERR_NOT_SEARCHING;
    return nullptr;
  }
  return m->Segments()->ProcessQuery(operators, query, status);
}

void* ixGetCurrentQueryVector(void* manager, KeyRecord* cursor, int32_t* status) {
  *status = IX_OK;
  SegmentSetT* segments = SearchableSegments(manager, cursor, status);
  return segments != nullptr ? segments->KeyVector(*cursor, status) : nullptr;
}

void ixFindKey(void* manager, KeyRecord* cursor, const unsigned char* key, int32_t* found,
               uint32_t* records, uint32_t* hits, int32_t* status) {
  *status = IX_OK;
  SegmentSetT* segments = SearchableSegments(manager, cursor, status);
  if (segments == nullptr || key == nullptr) {
    if (key == nullptr) *status = IX_ERR_NOT_INDEX;
    return;
  }
  int32_t isFound = 0;
  *status = segments->FindKey(cursor, key, &isFound);
  if (found != nullptr) *found = isFound;
  CopyCounts(*cursor, records, hits);
}

void ixCurrentKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
                  uint32_t* hits, int32_t* status) {
  *status = IX_OK;
  if (Manager(manager, status) == nullptr) return;
  if (cursor == nullptr) {
    *status = IX_ERR_NOT_INDEX;
    return;
  }
  CopyKey(*cursor, key, records, hits);
}

void ixNextKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
               uint32_t* hits, int32_t* status) {
  *status = IX_OK;
  SegmentSetT* segments = SearchableSegments(manager, cursor, status);
  if (segments == nullptr) return;
  *status = segments->NextKey(cursor);
  CopyKey(*cursor, key, records, hits);
}

void ixPreviousKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
                   uint32_t* hits, int32_t* status) {
  *status = IX_OK;
  SegmentSetT* segments = SearchableSegments(manager, cursor, status);
  if (segments == nullptr) return;
  *status = segments->PreviousKey(cursor);
  CopyKey(*cursor, key, records, hits);
}

void* ixCreateResultVector(int32_t* status) {
  *status = IX_OK;
  return tessel::CreateResultVector(status);
}

void ixDeleteResultVector(void* vector, int32_t* status) {
  *status = tessel::DeleteResultVector(vector);
}

void ixVectorRewind(void* vector, int32_t* status) { *status = tessel::VectorRewind(vector); }

void ixVectorAddHit(void* vector, uint32_t record, uint32_t word, int32_t* status) {
  *status = tessel::VectorAddHit(vector, record, word);
}

void ixVectorCurrentHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                        int32_t* status) {
  *status = tessel::VectorCurrentHit(vector, record, word, weight);
}

void ixVectorNextHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                     int32_t* status) {
  *status = tessel::VectorNextHit(vector, record, word, weight);
}

void ixVectorNextRecord(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                        int32_t* status) {
  *status = tessel::VectorNextRecord(vector, record, word, weight);
}

void ixVectorPreviousHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                         int32_t* status) {
  *status = tessel::VectorPreviousHit(vector, record, word, weight);
}

void ixVectorPreviousRecord(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                            int32_t* status) {
  *status = tessel::VectorPreviousRecord(vector, record, word, weight);
}

void ixNumHits(void* vector, uint32_t* hits, uint32_t* records, uint32_t* positions,
               int32_t* status) {
  *status = tessel::NumHits(vector, hits, records, positions);
}

void* ixVectorAnd(void* a, void* b, int32_t* status) {
  *status = IX_OK;
  return tessel::VectorAnd(a, b, status);
}

void* ixVectorOr(void* a, void* b, int32_t* status) {
  *status = IX_OK;
  return tessel::VectorOr(a, b, status);
}

void* ixVectorNot(void* a, void* b, int32_t* status) {
  *status = IX_OK;
  return tessel::VectorNot(a, b, status);
}

void ixConvertQuery(const char* query, char* output) {
  if (query == nullptr || output == nullptr) return;
  tessel::ConvertQuery(query, output);
}

int32_t ixStemEnglishWord(char* output, const char* word) {
  if (output == nullptr || word == nullptr) return 0;
  return tessel::StemEnglishWord(output, word);
}

void ixGetStatusMessage(const int32_t* status, char* output) {
  if (output == nullptr) return;
  const char* message = tessel::StatusMessage(status != nullptr ? *status : IX_OK);
  std::memcpy(output, message, std::strlen(message) + 1);
}

}  // extern "C"
