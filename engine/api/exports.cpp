// The 36 exported functions. Each clears the caller's status word, checks the handle it was
// given against the registry of live handles and hands the call to the engine object behind
// it; nothing throws across here, and a null status word is allowed.
#include <cstring>
#include <new>

#include "api/handle_registry.h"
#include "api/index_manager.h"
#include "api/status_messages.h"
#include "indexing/indexer.h"
#include "query/query_conversion.h"
#include "retrieval/result_vector.h"
#include "retrieval/segment_set.h"
#include "retrieval/set_operations.h"
#include "retrieval/uncompressed_query_vector.h"
#include "stemmer/english_stemmer.h"
#include "tessel32.h"

using tessel::HandleKind;
using tessel::QueryVectorBaseT;
using tessel::UncompressedQueryVectorT;
using tessel::HandleRegistryT;
using tessel::IndexerT;
using tessel::IndexManagerT;
using tessel::SegmentSetT;

namespace {

// The caller's status word, which may be null: the call works on a word of its own, cleared
// first, and stores it where the caller asked on return.
class StatusWord {
 public:
  explicit StatusWord(int32_t* out) : out_(out) {}
  ~StatusWord() {
    // By now the return expression has been evaluated, so a status set while the returned pointer
    // was computed is stored too.
    if (out_ != nullptr) *out_ = value_;
  }
  // A copy would store its own value in the caller's word when destroyed, over the one the call
  // arrived at.
  StatusWord(const StatusWord&) = delete;
  StatusWord& operator=(const StatusWord&) = delete;
  int32_t* get() { return &value_; }

 private:
  int32_t* out_;
  int32_t value_ = IX_OK;
};

// The manager behind handle, or null with status -13 when handle is not a live manager.
IndexManagerT* Manager(void* handle, int32_t* status) {
  if (!HandleRegistryT::Instance().Holds(handle, HandleKind::kManager)) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  return static_cast<IndexManagerT*>(handle);
}

// The session behind handle when it can take words: -13 for a null handle or word, -34 for
// anything else that is not a live session. Its manager answers whether it still lives.
IndexerT* Session(void* handle, const WordKey* word, int32_t* status) {
  if (handle == nullptr || word == nullptr) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  // OwnerOf answers null unless the handle is registered as a session and its manager is still
  // live. A session that has ended can still be registered, so the manager is asked next; it
  // compares the address with its current session before anything reads the object.
  const void* owner = HandleRegistryT::Instance().OwnerOf(handle);
  IndexerT* session =
      owner != nullptr ? static_cast<const IndexManagerT*>(owner)->Session(handle) : nullptr;
  if (session == nullptr || !session->Accepts()) {
    *status = IX_ERR_NOT_INDEXING;
    return nullptr;
  }
  return session;
}

bool LiveVector(void* handle) {
  return HandleRegistryT::Instance().Holds(handle, HandleKind::kVector);
}

// A vector handed to the caller, registered so that later calls know it.
void* HandOut(void* vector) {
  if (vector != nullptr) HandleRegistryT::Instance().Add(vector, HandleKind::kVector);
  return vector;
}

// The loaded segments of manager, for a reading call whose ReadingScope answered reading:
// -13 for a null cursor, -17 without an open index, the failure of bringing the segments up to
// date, -33 outside a retrieval session.
SegmentSetT* SearchableSegments(IndexManagerT* manager, const void* cursor, int32_t reading,
                                int32_t* status) {
  // The order decides the status when several apply: a null cursor on a closed index gives -13,
  // not -17.
  if (cursor == nullptr) {
    *status = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  if (!manager->IsOpen()) {
    *status = IX_ERR_NOT_LOADED;
    return nullptr;
  }
  if (reading != IX_OK) {
    *status = reading;
    return nullptr;
  }
  // A reload that fails ends the retrieval session: the call that met the failure reports it
  // above, and later ones answer -33 here until retrieval is started again.
  if (!manager->IsRetrieving() || manager->Segments()->Empty()) {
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
  // The length byte is copied too: a key of 5 characters takes 6 bytes, with no terminating zero
  // added.
  if (key != nullptr) std::memcpy(key, cursor.key, cursor.key[0] + 1u);
  CopyCounts(cursor, records, hits);
}

using KeyStep = int32_t (SegmentSetT::*)(KeyRecord*);

// status must not be null here; the exported callers pass the word of their own StatusWord. When a
// check fails, the cursor and the output arguments stay as they were.
void StepKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
             uint32_t* hits, KeyStep step, int32_t* status) {
  IndexManagerT* m = Manager(manager, status);
  if (m == nullptr) return;
  IndexManagerT::ReadingScope reading(m);
  SegmentSetT* segments = SearchableSegments(m, cursor, reading.Status(), status);
  if (segments == nullptr) return;
  *status = (segments->*step)(cursor);
  // Copied out whatever the step answered, so the outputs match the cursor even when the status is
  // an error.
  CopyKey(*cursor, key, records, hits);
}

using VectorMove = int32_t (*)(void*, uint32_t*, uint32_t*, uint32_t*);

void MoveInVector(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                  VectorMove move, int32_t* status) {
  StatusWord out(status);
  *out.get() = LiveVector(vector) ? move(vector, record, word, weight) : IX_ERR_NOT_INDEX;
}

using VectorOperation = void* (*)(void*, void*, int32_t*);

// The operations step each operand with its own cursor: a vector combined with itself is
// read through a copy, both from the first hit.
void* Combine(void* a, void* b, VectorOperation operation, int32_t* status) {
  StatusWord out(status);
  if (!LiveVector(a) || !LiveVector(b)) {
    *out.get() = IX_ERR_NOT_INDEX;
    return nullptr;
  }
  // Different operands go in as they stand, with no rewind here; both stay registered, and the
  // result is a further handle to delete.
  if (a != b) return HandOut(operation(a, b, out.get()));
  std::unique_ptr<UncompressedQueryVectorT> copy = UncompressedQueryVectorT::CreateResult(out.get());
  if (!copy) return nullptr;
  QueryVectorBaseT* first = tessel::VectorFromHandle(a);
  *out.get() = copy->CopyFrom(first, 0);
  // Both cursors are put back to the first hit after the copying. Each step runs if the one before
  // it succeeded, so the first failure is the status returned.
  if (*out.get() == IX_OK) *out.get() = copy->Rewind();
  if (*out.get() == IX_OK) *out.get() = first->Rewind();
  if (*out.get() != IX_OK) return nullptr;
  // The call turns the pointer into void*, so it is converted to the base type first: a base part
  // may lie at another address than the whole object, and handles are read back as the base type.
  QueryVectorBaseT* second = copy.get();
  return HandOut(operation(a, second, out.get()));
}

}  // namespace

extern "C" {

void* ixCreateIndexManager(int32_t* status) {
  StatusWord out(status);
  std::unique_ptr<IndexManagerT> manager = tessel::NewHandleObject<IndexManagerT>();
  if (!manager) {
    *out.get() = IX_ERR_MEMORY;
    return nullptr;
  }
  // The unique_ptr owns the manager until it is registered; release then leaves it to the caller,
  // to be ended with ixDestroyIndexManager.
  HandleRegistryT::Instance().Add(manager.get(), HandleKind::kManager);
  return manager.release();
}

void ixDestroyIndexManager(void* manager, int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return;
  // Forgotten before it is freed, together with its session, so a later call with either handle is
  // refused without reading freed memory. The destructor then closes the index and drops the words
  // of an unfinished session.
  HandleRegistryT::Instance().Remove(m);
  delete m;
}

// Writes an empty index through a file object of its own and closes it again, so ixOpenIndex must
// follow before the index can be used. indexMode is stored as given; an unknown mode is refused
// when an indexing session starts.
void ixCreateIndex(void* manager, const char* indexFileName, int32_t indexMode,
                   int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return;
  *out.get() = indexFileName != nullptr ? m->CreateIndex(indexFileName, indexMode) : IX_ERR_OPEN;
}

// An index already open is closed first, so its unfinished session is lost and it stays closed
// even when the new one cannot be opened. If closing fails, that status is returned and nothing is
// opened.
void ixOpenIndex(void* manager, const char* indexFileName, int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return;
  *out.get() = indexFileName != nullptr ? m->OpenIndex(indexFileName) : IX_ERR_FILE_NOT_FOUND;
}

void ixCloseIndex(void* manager, int32_t* status) {
  StatusWord out(status);
  if (IndexManagerT* m = Manager(manager, out.get())) *out.get() = m->CloseIndex();
}

// Never fails: the status stays 0, and the count is that of the segments loaded once they
// were brought up to date with the file.
void ixNumberOfRecordsInIndex(void* manager, uint32_t* records, int32_t* status) {
  StatusWord out(status);
  if (records != nullptr) *records = 0;
  // Manager needs a word to put -13 in; this one is thrown away to keep the caller's status at 0.
  int32_t ignored = IX_OK;
  IndexManagerT* m = Manager(manager, &ignored);
  if (m == nullptr || records == nullptr) return;
  IndexManagerT::ReadingScope reading(m);
  *records = m->RecordTotal();
}

// segmentCount picks between two merges. With five segments, 1 merges the last two and leaves
// four; 2 or more merges all five into one. With fewer than two segments there is nothing to
// merge.
void ixOptomizeIndex(void* manager, int32_t segmentCount, int32_t* status) {
  StatusWord out(status);
  if (IndexManagerT* m = Manager(manager, out.get())) *out.get() = m->OptimiseIndex(segmentCount);
}

// A buffer may be null, but one that is given needs a size of at least 8, or the answer is
// IX_ERR_BAD_PARAMETER. The manager owns the session returned: the caller ends it with
// ixEndIndexingSession and does not free it. While it accepts words, a second start answers
// IX_ERR_INDEX_LOCKED.
void* ixStartIndexingSession(void* manager, void* buffer1, int32_t size1, void* buffer2,
                             int32_t size2, void* buffer3, int32_t size3, int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return nullptr;
  return m->StartIndexing(buffer1, size1, buffer2, size2, buffer3, size3, out.get());
}

void ixIndexWord(void* session, WordKey* word, int32_t* status) {
  StatusWord out(status);
  if (IndexerT* s = Session(session, word, out.get())) *out.get() = s->IndexWord(*word, 0);
}

// A special of 0 makes this the same call as ixIndexWord; the unnamed fourth argument is ignored.
void ixIndexWordSpecial(void* session, WordKey* word, int32_t special, int32_t,
                        int32_t* status) {
  StatusWord out(status);
  if (IndexerT* s = Session(session, word, out.get())) *out.get() = s->IndexWord(*word, special);
}

void ixIncrementRecord(void* session, WordKey* word, int32_t* status) {
  StatusWord out(status);
  if (IndexerT* s = Session(session, word, out.get())) *out.get() = s->IncrementRecord(*word);
}

// The Session helper is not used because it would turn away a session that has failed. Such a
// session must reach EndIndexing, which answers -34 but also restores the header state and
// releases the writer lock.
void ixEndIndexingSession(void* manager, void* session, WordKey* word, int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return;
  if (word == nullptr) {
    *out.get() = IX_ERR_NOT_INDEX;
  } else if (m->Session(session) == nullptr) {
    *out.get() = IX_ERR_NOT_INDEXING;
  } else {
    *out.get() = m->EndIndexing(*word);
  }
}

// Needed before queries and key searches. Starting again while segments are loaded does not load
// them twice; an index without segments answers IX_ERR_NO_DATA, and no session runs.
void ixStartRetrievalSession(void* manager, int32_t* status) {
  StatusWord out(status);
  if (IndexManagerT* m = Manager(manager, out.get())) *out.get() = m->StartRetrieval();
}

// Answers 0 even when no session runs. Result vectors stay registered and are still the caller's
// to delete.
void ixEndRetrievalSession(void* manager, int32_t* status) {
  StatusWord out(status);
  if (IndexManagerT* m = Manager(manager, out.get())) *out.get() = m->EndRetrieval();
}

void* ixProcessQuery(void* manager, const char* operators, const char* query,
                     int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return nullptr;
  // A null query has a status of its own, IX_ERR_QUERY. Below, query stands in the cursor's place,
  // so the -13 for null cannot arise there.
  if (query == nullptr) {
    *out.get() = IX_ERR_QUERY;
    return nullptr;
  }
  // Lives until the function returns, so other processes cannot move segment bytes while the query
  // runs.
  IndexManagerT::ReadingScope reading(m);
  SegmentSetT* segments = SearchableSegments(m, query, reading.Status(), out.get());
  if (segments == nullptr) return nullptr;
  return HandOut(segments->ProcessQuery(operators, query, out.get()));
}

void* ixGetCurrentQueryVector(void* manager, KeyRecord* cursor, int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return nullptr;
  IndexManagerT::ReadingScope reading(m);
  SegmentSetT* segments = SearchableSegments(m, cursor, reading.Status(), out.get());
  return segments != nullptr ? HandOut(segments->KeyVector(*cursor, out.get())) : nullptr;
}

void ixFindKey(void* manager, KeyRecord* cursor, const unsigned char* key, int32_t* found,
               uint32_t* records, uint32_t* hits, int32_t* status) {
  StatusWord out(status);
  IndexManagerT* m = Manager(manager, out.get());
  if (m == nullptr) return;
  IndexManagerT::ReadingScope reading(m);
  SegmentSetT* segments = SearchableSegments(m, cursor, reading.Status(), out.get());
  if (segments == nullptr || key == nullptr) {
    // The -13 for a null key replaces whatever SearchableSegments stored, so it wins over -17 or
    // -33.
    if (key == nullptr) *out.get() = IX_ERR_NOT_INDEX;
    return;
  }
  int32_t isFound = 0;
  *out.get() = segments->FindKey(cursor, key, &isFound);
  if (found != nullptr) *found = isFound;
  CopyCounts(*cursor, records, hits);
}

void ixCurrentKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
                  uint32_t* hits, int32_t* status) {
  StatusWord out(status);
  // The cursor carries the key and its counts, so no index has to be open and nothing is read from
  // the file.
  if (Manager(manager, out.get()) == nullptr) return;
  if (cursor == nullptr) {
    *out.get() = IX_ERR_NOT_INDEX;
    return;
  }
  CopyKey(*cursor, key, records, hits);
}

void ixNextKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
               uint32_t* hits, int32_t* status) {
  StatusWord out(status);
  StepKey(manager, cursor, key, records, hits, &SegmentSetT::NextKey, out.get());
}

void ixPreviousKey(void* manager, KeyRecord* cursor, unsigned char* key, uint32_t* records,
                   uint32_t* hits, int32_t* status) {
  StatusWord out(status);
  StepKey(manager, cursor, key, records, hits, &SegmentSetT::PreviousKey, out.get());
}

void* ixCreateResultVector(int32_t* status) {
  StatusWord out(status);
  return HandOut(tessel::CreateResultVector(out.get()));
}

// Deleting accepts a null handle, as freeing does.
void ixDeleteResultVector(void* vector, int32_t* status) {
  StatusWord out(status);
  if (vector == nullptr) return;
  if (!LiveVector(vector)) {
    *out.get() = IX_ERR_NOT_INDEX;
    return;
  }
  // Unregistered first: once freed, the address may be given to a new vector, whose entry a later
  // Remove would erase.
  HandleRegistryT::Instance().Remove(vector);
  *out.get() = tessel::DeleteResultVector(vector);
}

void ixVectorRewind(void* vector, int32_t* status) {
  StatusWord out(status);
  *out.get() = LiveVector(vector) ? tessel::VectorRewind(vector) : IX_ERR_NOT_INDEX;
}

void ixVectorAddHit(void* vector, uint32_t record, uint32_t word, int32_t* status) {
  StatusWord out(status);
  *out.get() = LiveVector(vector) ? tessel::VectorAddHit(vector, record, word) : IX_ERR_NOT_INDEX;
}

void ixVectorCurrentHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                        int32_t* status) {
  MoveInVector(vector, record, word, weight, tessel::VectorCurrentHit, status);
}

void ixVectorNextHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                     int32_t* status) {
  MoveInVector(vector, record, word, weight, tessel::VectorNextHit, status);
}

void ixVectorNextRecord(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                        int32_t* status) {
  MoveInVector(vector, record, word, weight, tessel::VectorNextRecord, status);
}

void ixVectorPreviousHit(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                         int32_t* status) {
  MoveInVector(vector, record, word, weight, tessel::VectorPreviousHit, status);
}

void ixVectorPreviousRecord(void* vector, uint32_t* record, uint32_t* word, uint32_t* weight,
                            int32_t* status) {
  MoveInVector(vector, record, word, weight, tessel::VectorPreviousRecord, status);
}

void ixNumHits(void* vector, uint32_t* hits, uint32_t* records, uint32_t* positions,
               int32_t* status) {
  StatusWord out(status);
  *out.get() = LiveVector(vector) ? tessel::NumHits(vector, hits, records, positions)
                                  : IX_ERR_NOT_INDEX;
}

void* ixVectorAnd(void* a, void* b, int32_t* status) {
  return Combine(a, b, tessel::VectorAnd, status);
}

void* ixVectorOr(void* a, void* b, int32_t* status) {
  return Combine(a, b, tessel::VectorOr, status);
}

void* ixVectorNot(void* a, void* b, int32_t* status) {
  return Combine(a, b, tessel::VectorNot, status);
}

// No status is reported; with a null argument, output stays untouched. The output buffer must have
// room for the longer engine form: the 5 letters of "apple" become "0x6170706c65", 12 characters.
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
  // The terminating zero is copied as well, so output needs the message's length plus one.
  std::memcpy(output, message, std::strlen(message) + 1);
}

}  // extern "C"
