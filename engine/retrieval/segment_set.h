// SegmentSetT: the segments of an open index during a retrieval session, searched as one
// index. It owns one IndexReaderT per segment in file order and numbers records continuously
// across them: segment k's first record follows the records of segments 0 to k-1. Key
// browsing merges the segments' dictionaries into one sorted word list with counts summed
// over the segments that hold a key; the hits of a key are gathered from every segment.
// A query over several segments that is worth it runs them on the process's few query workers
// (made at the first such query, joined when the process ends) and the calling thread, and
// gathers their results in segment order, so that the result is the same as one segment after
// another gives; while another thread's query holds the workers, it runs them in turn.
// Owned by the index manager; the browsing position lives in the caller's key record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tessel32.h"

namespace tessel {

class IndexReaderT;
class QueryMemoryBudgetT;
class UncompressedQueryVectorT;

class SegmentSetT {
 public:
  SegmentSetT();
  ~SegmentSetT();
  SegmentSetT(const SegmentSetT&) = delete;
  SegmentSetT& operator=(const SegmentSetT&) = delete;

  void Add(std::unique_ptr<IndexReaderT> reader);
  void Clear();
  bool Empty() const { return readers_.empty(); }
  uint32_t RecordTotal() const { return recordTotal_; }
  const std::vector<std::unique_ptr<IndexReaderT>>& Readers() const { return readers_; }

  // Puts the record on key (a length byte and the bytes) with its summed counts when some
  // segment holds it (*found 1); otherwise on the smallest greater key (*found 0), or -16
  // when there is none (the record then holds key with counts 0).
  int32_t FindKey(KeyRecord* record, const uint8_t* key, int32_t* found);
  // Moves the record to the next or previous key of the merged word list; -16, record
  // unchanged, past either end.
  int32_t NextKey(KeyRecord* record);
  int32_t PreviousKey(KeyRecord* record);
  // A result vector holding every hit of the record's key in every segment, its cursor after
  // the last hit; null with the status when it cannot be made.
  void* KeyVector(const KeyRecord& record, int32_t* status);
  // The rewound result vector of a query (internal query language) over every segment, with
  // the binary operators bound in the order of operators; null with the status on failure.
  void* ProcessQuery(const char* operators, const char* query, int32_t* status);

  // When queries run their segments on worker threads: never, where it pays (the default), or
  // whenever there are two segments or more. The results are the same either way.
  enum class Threads { kNone, kWhereTheyPay, kAlways };
  static void SetThreadsForTesting(Threads threads);

 private:
  // A segment's nearest key beyond the record's key, in the direction of a step.
  struct Candidate {
    uint8_t key[256];
    uint32_t records;
    uint32_t hits;
  };
  // The segment's candidate after (forward) or before the key; 1 with a candidate, 0 when the
  // segment has no key that way, negative on failure.
  int32_t NextCandidate(IndexReaderT* reader, const uint8_t* key, Candidate* candidate);
  int32_t PreviousCandidate(IndexReaderT* reader, const uint8_t* key, Candidate* candidate);
  // Steps the record to the nearest candidate over all segments: the smallest one forward,
  // the greatest one back.
  int32_t Step(KeyRecord* record, bool forward);

  // Whether the query is worth running on worker threads: it has segments to share out and
  // enough hits to find beyond one segment (by its terms' counts) to outweigh waking them.
  bool PaysToShare(const char* query);
  // The hits the query's terms have in the segments but the one that holds most of them, which
  // the calling thread would find meanwhile: counted until they reach kSharedHits. A wildcard
  // term counts the keys that start with its literal prefix, each with kKeyHits more; one
  // without a prefix, or a query of more than kEstimatedTerms terms, gives UINT64_MAX.
  uint64_t EstimatedHits(const char* query);
  // The whole index's result of the query with its segments evaluated one after another, or
  // on the workers and the calling thread together; null with the status on failure, the
  // failure of the first segment that failed, or (GatherTogether) with a positive status when
  // another thread's query holds the workers.
  std::unique_ptr<UncompressedQueryVectorT> GatherInTurn(const char* operators, const char* query,
                                                         int32_t* status);
  std::unique_ptr<UncompressedQueryVectorT> GatherTogether(QueryMemoryBudgetT* budget,
                                                           const char* operators,
                                                           const char* query, int32_t* status);

  std::vector<std::unique_ptr<IndexReaderT>> readers_;
  uint32_t recordTotal_ = 0;
};

}  // namespace tessel
