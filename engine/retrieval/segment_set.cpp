#include "retrieval/segment_set.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "dictionary/key_order.h"
#include "query/query_parser.h"
#include "retrieval/compressed_query_vector.h"
#include "retrieval/index_reader.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/query_workers.h"
#include "retrieval/result_vector.h"
#include "retrieval/segment_query.h"
#include "retrieval/uncompressed_query_vector.h"

namespace tessel {
namespace {

void SetRecord(KeyRecord* record, const uint8_t* key, uint32_t records, uint32_t hits) {
  // Copies the length byte as well as the text: a key of 3 bytes takes 4.
  std::memcpy(record->key, key, key[0] + 1u);
  record->records = records;
  record->hits = hits;
}

std::atomic<SegmentSetT::Threads> threadsForTesting{SegmentSetT::Threads::kWhereTheyPay};

// A query whose hits outside the segment that holds most of them are fewer than this stays on
// the calling thread: waking workers and handing the segments' results over would cost more
// than sharing that work saves (measured on ten segments of 40000 records).
constexpr uint64_t kSharedHits = 32768;
// A query of more terms than this is taken to be worth sharing out without counting.
constexpr uint32_t kEstimatedTerms = 16;
// A wildcard's hits weigh double, as they are sorted after they are decoded, and each of its
// keys this many hits more, for the walk of the dictionary and the start of its list (about a
// microsecond a key, as long as a hundred hits take); a wildcard that matches more keys in one
// segment than kEstimatedKeys is taken to be worth sharing out.
constexpr uint64_t kKeyHits = 128;
constexpr uint32_t kEstimatedKeys = 64;
// The workers of the pool of tests that force them on.
constexpr uint32_t kTestedWorkers = 2;

// What GatherTogether answers when the workers are busy with another thread's query.
constexpr int32_t kWorkersBusy = 1;

// The workers of the process's queries, made at the first query worth sharing out and joined
// when the process ends; tests that force them on have a pool of their own, however few cores
// there are.
QueryWorkersT* Workers(SegmentSetT::Threads threads) {
  if (threads == SegmentSetT::Threads::kAlways) {
    static QueryWorkersT tested(std::max(kTestedWorkers, QueryWorkersT::DefaultWorkers()));
    return &tested;
  }
  static QueryWorkersT shared(QueryWorkersT::DefaultWorkers());
  return &shared;
}

// What one segment's evaluation gives: its result, or null with the status.
struct SegmentResult {
  std::unique_ptr<QueryVectorBaseT> hits;
  int32_t status = IX_OK;
};

// The next term of a query at or after text: its 0x, null when none follows.
const char* NextTerm(const char* text) {
  for (; *text != '\0'; ++text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return text;
  }
  return nullptr;
}

// A term of a query as the estimate looks it up: a key, or a wildcard's literal prefix.
struct EstimatedTerm {
  uint8_t key[256];
  bool prefix;
};

bool StartsWith(const uint8_t* key, const uint8_t* prefix) {
  return key[0] >= prefix[0] && std::memcmp(key + 1, prefix + 1, prefix[0]) == 0;
}

// Twice the hits of the keys of the segment that start with prefix, and kKeyHits for each of
// them; kSharedHits past kEstimatedKeys keys. The reader is left after them.
uint64_t PrefixWeight(IndexReaderT* reader, const uint8_t* prefix) {
  int32_t found;
  uint32_t records;
  uint32_t hits;
  if (reader->FindTerm(prefix, &found, &records, &hits) != IX_OK) return 0;
  uint8_t key[256];
  uint64_t weight = 0;
  int32_t status = reader->CurrentTerm(key, &records, &hits);
  for (uint32_t keys = 0; status == IX_OK && StartsWith(key, prefix); ++keys) {
    if (keys == kEstimatedKeys) return kSharedHits;
    weight += 2 * uint64_t{hits} + kKeyHits;
    status = reader->NextTerm(key, &records, &hits);
  }
  return weight;
}

uint64_t KeyHits(IndexReaderT* reader, const uint8_t* key) {
  int32_t found;
  uint32_t records;
  uint32_t hits;
  return reader->FindTerm(key, &found, &records, &hits) == IX_OK && found ? hits : 0;
}

}  // namespace

SegmentSetT::SegmentSetT() = default;
SegmentSetT::~SegmentSetT() = default;

void SegmentSetT::Add(std::unique_ptr<IndexReaderT> reader) {
  // The count must be read before the move, which leaves reader null.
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
  // The key is stored even when no segment holds it, because NextKey starts from record->key. A
  // miss thus returns the counts of the next greater key with found 0, or IX_ERR_END_OF_WORDLIST
  // when there is none.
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
  // After a hit the reader stands on the key itself and must step past it. After a miss it already
  // stands on the next greater key, which is read where it is.
  status = found ? reader->NextTerm(candidate->key, &candidate->records, &candidate->hits)
                 : reader->CurrentTerm(candidate->key, &candidate->records, &candidate->hits);
  // Having no further key is not a failure: 0 tells Step to leave this segment out, 1 means a
  // candidate was filled in, and negative values are errors.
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
    // The nearest key wins, and segments that share it add up. Going forward, if the segments
    // offer dog with 3 records, cow with 2 and cow with 5, cow replaces dog and then grows to 2 +
    // 5 = 7 records. While any is false, order is 0 but the first test already takes the branch,
    // so the sum is reached only for equal keys.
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
// segment is the whole index's as it stands. A query the budget refuses while the results of
// all segments are held at once is run again one segment after another, which the budget may
// allow.
void* SegmentSetT::ProcessQuery(const char* operators, const char* query, int32_t* status) {
  QueryMemoryBudgetT budget;
  const bool together = PaysToShare(query);
  std::unique_ptr<UncompressedQueryVectorT> result;
  if (together) result = GatherTogether(&budget, operators, query, status);
  if (!together || (!result && (*status == IX_ERR_MEMORY || *status == kWorkersBusy))) {
    result = GatherInTurn(operators, query, status);
  }
  if (!result) return nullptr;
  *status = result->Rewind();
  if (*status != IX_OK) return nullptr;
  return VectorHandle(std::move(result));
}

void SegmentSetT::SetThreadsForTesting(Threads threads) { threadsForTesting = threads; }

bool SegmentSetT::PaysToShare(const char* query) {
  const Threads threads = threadsForTesting;
  if (readers_.size() < 2 || threads == Threads::kNone) return false;
  if (threads == Threads::kWhereTheyPay &&
      (QueryWorkersT::DefaultWorkers() == 0 || EstimatedHits(query) < kSharedHits)) {
    return false;
  }
  return true;
}

// Each reader is left on the query's first term, which its segment's evaluation looks up
// first: a query of one term looks it up once.
uint64_t SegmentSetT::EstimatedHits(const char* query) {
  EstimatedTerm terms[kEstimatedTerms];
  uint32_t count = 0;
  for (const char* term = NextTerm(query); term != nullptr;) {
    if (count == kEstimatedTerms) return UINT64_MAX;
    EstimatedTerm& estimated = terms[count++];
    const char* end = QueryParserT::ScanTerm(term, estimated.key, &estimated.prefix);
    if (estimated.prefix) {
      uint8_t pattern[256];
      if (!QueryParserT::DecodePattern(term, pattern)) return UINT64_MAX;
      // A pattern that opens with a wildcard walks every key.
      if (estimated.key[0] == 0) return UINT64_MAX;
    }
    term = NextTerm(end);
  }
  uint64_t hits = 0;
  uint64_t most = 0;
  for (const auto& reader : readers_) {
    uint64_t inSegment = 0;
    for (uint32_t k = count; k-- > 0;) {
      const EstimatedTerm& term = terms[k];
      inSegment +=
          term.prefix ? PrefixWeight(reader.get(), term.key) : KeyHits(reader.get(), term.key);
    }
    hits += inSegment;
    most = std::max(most, inSegment);
    // Later segments cannot make the hits outside the largest share fewer.
    if (hits - most >= kSharedHits) break;
  }
  return hits - most;
}

std::unique_ptr<UncompressedQueryVectorT> SegmentSetT::GatherInTurn(const char* operators,
                                                                    const char* query,
                                                                    int32_t* status) {
  std::unique_ptr<UncompressedQueryVectorT> result = UncompressedQueryVectorT::CreateResult(status);
  if (!result) return nullptr;
  uint32_t offset = 0;
  for (const auto& reader : readers_) {
    SegmentQueryT segmentQuery(reader.get());
    std::unique_ptr<QueryVectorBaseT> hits = segmentQuery.Run(operators, query, status);
    if (!hits) return nullptr;
    if (readers_.size() == 1 && hits->kind() == QueryVectorBaseT::Kind::kResult) {
      return std::unique_ptr<UncompressedQueryVectorT>(
          static_cast<UncompressedQueryVectorT*>(hits.release()));
    }
    *status = result->CopyFrom(hits.get(), offset);
    if (*status != IX_OK) return nullptr;
    offset += reader->Records();
  }
  return result;
}

// A segment after one that failed is not evaluated: the failure of the first one in segment
// order is the query's, and the segments before it are evaluated whatever the others do.
std::unique_ptr<UncompressedQueryVectorT> SegmentSetT::GatherTogether(QueryMemoryBudgetT* budget,
                                                                      const char* operators,
                                                                      const char* query,
                                                                      int32_t* status) {
  const auto count = static_cast<uint32_t>(readers_.size());
  std::unique_ptr<SegmentResult[]> results(new (std::nothrow) SegmentResult[count]);
  if (!results) {
    *status = IX_ERR_MEMORY;
    return nullptr;
  }
  *status = readers_.front()->ShareFile(true);
  if (*status != IX_OK) return nullptr;
  budget->SetShared(true);
  QueryWorkersT* workers = Workers(threadsForTesting);
  std::atomic<uint32_t> firstFailed{count};
  const bool ran = workers->Run(count, [&](uint32_t segment) {
    if (segment > firstFailed.load(std::memory_order_relaxed)) return;
    QueryMemoryBudgetT::Lent lent(budget);
    SegmentQueryT segmentQuery(readers_[segment].get());
    SegmentResult& result = results[segment];
    result.hits = segmentQuery.Run(operators, query, &result.status);
    if (result.hits) return;
    uint32_t failed = firstFailed.load(std::memory_order_relaxed);
    while (segment < failed && !firstFailed.compare_exchange_weak(failed, segment)) {
    }
  });
  budget->SetShared(false);
  readers_.front()->ShareFile(false);
  if (!ran) {
    *status = kWorkersBusy;
    return nullptr;
  }
  const uint32_t failed = firstFailed.load();
  if (failed < count) {
    *status = results[failed].status;
    return nullptr;
  }
  std::unique_ptr<UncompressedQueryVectorT*[]> sources(
      new (std::nothrow) UncompressedQueryVectorT*[count]);
  std::unique_ptr<uint32_t[]> offsets(new (std::nothrow) uint32_t[count]);
  std::unique_ptr<UncompressedQueryVectorT> result = UncompressedQueryVectorT::CreateResult(status);
  if (!result) return nullptr;
  if (!sources || !offsets) {
    *status = IX_ERR_MEMORY;
    return nullptr;
  }
  for (uint32_t segment = 0, offset = 0; segment < count; ++segment) {
    QueryVectorBaseT* hits = results[segment].hits.get();
    // The vectors segment queries give are result vectors.
    if (hits->kind() != QueryVectorBaseT::Kind::kResult) {
      *status = IX_ERR_GENERAL;
      return nullptr;
    }
    sources[segment] = static_cast<UncompressedQueryVectorT*>(hits);
    offsets[segment] = offset;
    offset += readers_[segment]->Records();
  }
  *status = result->GatherFrom({sources.get(), count}, {offsets.get(), count}, workers);
  return *status == IX_OK ? std::move(result) : nullptr;
}

}  // namespace tessel
