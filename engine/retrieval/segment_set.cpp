#include "retrieval/segment_set.h"

#include <cstring>

#include "dictionary/key_order.h"
#include "retrieval/compressed_query_vector.h"
#include "retrieval/index_reader.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/result_vector.h"
#include "retrieval/segment_query.h"
#include "retrieval/uncompressed_query_vector.h"

namespace tessel {
namespace {

void SetRecord(KeyRecord* record, const uint8_t* key, uint32_t records, uint32_t hits) {
  std::memcpy(record->key, key, key[0] + 1u);
  record->records = records;
  record->hits = hits;
}

}  // namespace

SegmentSetT::SegmentSetT() = default;
SegmentSetT::~SegmentSetT() = default;

void SegmentSetT::Add(std::unique_ptr<IndexReaderT> reader) {
  recordTotal_ += reader->Records();
  readers_.push_back(std::move(reader));
}

void SegmentSetT::Clear() {
  readers_.clear();
  recordTotal_ = 0;
}

int32_t SegmentSetT::FindKey(KeyRecord* record, const uint8_t* key, int32_t* found) {
  uint32_t records = 0;
  uint32_t hits = 0;
  *found = 0;
  for (const auto& reader : readers_) {
    int32_t inSegment;
    uint32_t segmentRecords;
    uint32_t segmentHits;
    const int32_t status = reader->FindTerm(key, &inSegment, &segmentRecords, &segmentHits);
    if (status != IX_OK) return status;
    if (inSegment) {
      *found = 1;
      records += segmentRecords;
      hits += segmentHits;
    }
  }
  SetRecord(record, key, records, hits);
  if (*found) return IX_OK;
  record->found = 0;
  return NextKey(record);
}

int32_t SegmentSetT::NextCandidate(IndexReaderT* reader, const uint8_t* key,
                                   Candidate* candidate) {
  int32_t found;
  int32_t status = reader->FindTerm(key, &found, &candidate->records, &candidate->hits);
  if (status != IX_OK) return status;
  status = found ? reader->NextTerm(candidate->key, &candidate->records, &candidate->hits)
                 : reader->CurrentTerm(candidate->key, &candidate->records, &candidate->hits);
  if (status == IX_ERR_END_OF_WORDLIST || status == IX_ERR_NO_CURRENT_KEY) return 0;
  return status == IX_OK ? 1 : status;
}

// Whether the segment holds the key or not, the step back from where the search stopped
// reaches the greatest key below it.
int32_t SegmentSetT::PreviousCandidate(IndexReaderT* reader, const uint8_t* key,
                                       Candidate* candidate) {
  int32_t found;
  int32_t status = reader->FindTerm(key, &found, &candidate->records, &candidate->hits);
  if (status != IX_OK) return status;
  status = reader->PreviousTerm(candidate->key, &candidate->records, &candidate->hits);
  if (status == IX_ERR_END_OF_WORDLIST) return 0;
  return status == IX_OK ? 1 : status;
}

// A segment whose next key does not lie beyond the current one in the direction of the step
// is damaged: the walk stops there rather than going round for ever.
int32_t SegmentSetT::Step(KeyRecord* record, bool forward) {
  Candidate best;
  bool any = false;
  for (const auto& reader : readers_) {
    Candidate candidate;
    const int32_t answer = forward ? NextCandidate(reader.get(), record->key, &candidate)
                                   : PreviousCandidate(reader.get(), record->key, &candidate);
    if (answer < 0) return answer;
    if (answer == 0) continue;
    const int beyond = CompareKeys(candidate.key, record->key);
    if (forward ? beyond <= 0 : beyond >= 0) return IX_ERR_COMPRESSION;
    const int order = any ? CompareKeys(candidate.key, best.key) : 0;
    if (!any || (forward ? order < 0 : order > 0)) {
      best = candidate;
      any = true;
    } else if (order == 0) {
      best.records += candidate.records;
      best.hits += candidate.hits;
    }
  }
  if (!any) return IX_ERR_END_OF_WORDLIST;
  SetRecord(record, best.key, best.records, best.hits);
  return IX_OK;
}

int32_t SegmentSetT::NextKey(KeyRecord* record) { return Step(record, true); }

int32_t SegmentSetT::PreviousKey(KeyRecord* record) { return Step(record, false); }

void* SegmentSetT::KeyVector(const KeyRecord& record, int32_t* status) {
  QueryMemoryBudgetT budget;
  std::unique_ptr<UncompressedQueryVectorT> result = UncompressedQueryVectorT::CreateResult(status);
  if (!result) return nullptr;
  uint32_t offset = 0;
  for (const auto& reader : readers_) {
    int32_t found;
    uint32_t records;
    uint32_t hits;
    *status = reader->FindTerm(record.key, &found, &records, &hits);
    if (*status != IX_OK) return nullptr;
    if (found) {
      std::unique_ptr<CompressedQueryVectorT> term =
          reader->MakeTermVector(status, IndexReaderT::Walk::kInOrder);
      if (!term) return nullptr;
      *status = result->CopyFrom(term.get(), offset);
      if (*status != IX_OK) return nullptr;
    }
    offset += reader->Records();
  }
  *status = IX_OK;
  return VectorHandle(std::move(result));
}

// Each segment evaluates the query on its own; its hits are shifted by the records of the
// segments before it and appended to the result of the whole index. The result of a lone
// segment is the whole index's as it stands.
void* SegmentSetT::ProcessQuery(const char* operators, const char* query, int32_t* status) {
  QueryMemoryBudgetT budget;
  std::unique_ptr<UncompressedQueryVectorT> result = UncompressedQueryVectorT::CreateResult(status);
  if (!result) return nullptr;
  uint32_t offset = 0;
  for (const auto& reader : readers_) {
    SegmentQueryT segmentQuery(reader.get());
    std::unique_ptr<QueryVectorBaseT> hits = segmentQuery.Run(operators, query, status);
    if (!hits) return nullptr;
    if (readers_.size() == 1 && hits->kind() == QueryVectorBaseT::Kind::kResult) {
      result.reset(static_cast<UncompressedQueryVectorT*>(hits.release()));
      break;
    }
    *status = result->CopyFrom(hits.get(), offset);
    if (*status != IX_OK) return nullptr;
    offset += reader->Records();
  }
  *status = result->Rewind();
  if (*status != IX_OK) return nullptr;
  return VectorHandle(std::move(result));
}

}  // namespace tessel
