// The 36 exported functions. Each clears the caller's status word, checks the handle it was
// given and hands the call to the engine object behind it; nothing throws across here.
#include <cstring>
#include <new>

#include "api/handle_tag.h"
#include "api/index_manager.h"
#include "api/status_messages.h"
#include "indexing/indexer.h"
#include "stemmer/english_stemmer.h"
#include "tessel32.h"

using tessel::IndexerT;
using tessel::IndexManagerT;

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

// Answer of the functions whose engine part is not built yet.
void NotBuilt(int32_t* status) { *status = IX_ERR_GENERAL; }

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

void ixOptomizeIndex(void* manager, int32_t, int32_t* status) {
  *status = IX_OK;
  if (Manager(manager, status)) NotBuilt(status);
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

void* ixProcessQuery(void*, const char*, const char*, int32_t* status) {
  NotBuilt(status);
  return nullptr;
}

void* ixGetCurrentQueryVector(void*, KeyRecord*, int32_t* status) {
  NotBuilt(status);
  return nullptr;
}

void ixFindKey(void*, KeyRecord*, const unsigned char*, int32_t*, uint32_t*, uint32_t*,
               int32_t* status) {
  NotBuilt(status);
}

void ixCurrentKey(void*, KeyRecord*, unsigned char*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixNextKey(void*, KeyRecord*, unsigned char*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixPreviousKey(void*, KeyRecord*, unsigned char*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void* ixCreateResultVector(int32_t* status) {
  NotBuilt(status);
  return nullptr;
}

void ixDeleteResultVector(void*, int32_t* status) { NotBuilt(status); }

void ixVectorRewind(void*, int32_t* status) { NotBuilt(status); }

void ixVectorAddHit(void*, uint32_t, uint32_t, int32_t* status) { NotBuilt(status); }

void ixVectorCurrentHit(void*, uint32_t*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixVectorNextHit(void*, uint32_t*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixVectorNextRecord(void*, uint32_t*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixVectorPreviousHit(void*, uint32_t*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixVectorPreviousRecord(void*, uint32_t*, uint32_t*, uint32_t*, int32_t* status) {
  NotBuilt(status);
}

void ixNumHits(void*, uint32_t*, uint32_t*, uint32_t*, int32_t* status) { NotBuilt(status); }

void* ixVectorAnd(void*, void*, int32_t* status) {
  NotBuilt(status);
  return nullptr;
}

void* ixVectorOr(void*, void*, int32_t* status) {
  NotBuilt(status);
  return nullptr;
}

void* ixVectorNot(void*, void*, int32_t* status) {
  NotBuilt(status);
  return nullptr;
}

void ixConvertQuery(const char*, char* output) { output[0] = '\0'; }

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
