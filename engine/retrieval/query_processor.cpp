#include "retrieval/query_processor.h"

#include <algorithm>
#include <bit>
#include <new>
#include <span>

#include "retrieval/compressed_query_vector.h"
#include "retrieval/hit.h"
#include "retrieval/query_vector_base.h"
#include "retrieval/read_ahead_vector.h"
#include "retrieval/uncompressed_query_vector.h"
#include "tessel32.h"

namespace tessel {
namespace {

bool Before(const HitT& a, const HitT& b) { return !AtOrAfter(a, b.record, b.word); }

// StepTo for the rarer operand of a phrase or a proximity, whose target mostly lies a few hits
// ahead: it steps with Next first, which decodes its list in growing blocks instead of a group
// per skip, and skips only when that does not reach the target soon. Stepping the rarer list
// costs no more than walking it once. REQUIRES: the current hit lies before (record, word).
int32_t StepClose(QueryVectorBaseT* vector, uint32_t record, uint32_t word) {
  constexpr int kSteps = 8;
  for (int step = 0; step < kSteps; ++step) {
    const int32_t status = vector->Next();
    if (status != IX_OK || AtOrAfter(vector->Current(), record, word)) return status;
  }
  return vector->StepTo(record, word);
}

// Appends the current hit of vector and of every hit after it, a run of hits at a time.
int32_t AppendRest(QueryVectorBaseT* vector, UncompressedQueryVectorT* result) {
  int32_t status;
  do {
    const std::span<const HitT> run = vector->Run();
    status = result->AppendRunInOrder(run);
    if (status == IX_OK) status = vector->Advance(run.size());
  } while (status == IX_OK);
  return status == IX_END_OF_VECTOR ? IX_OK : status;
}

// Appends the hits of vector in record, from its current hit on, and moves it past them;
// *ended when it ran out.
int32_t AppendRecord(QueryVectorBaseT* vector, uint32_t record, UncompressedQueryVectorT* result,
                     bool* ended) {
  int32_t status;
  do {
    status = result->AppendInOrder(vector->Current());
    if (status == IX_OK) status = vector->Next();
  } while (status == IX_OK && vector->Current().record == record);
  if (status != IX_END_OF_VECTOR) return status;
  *ended = true;
  return IX_OK;
}

// Appends the hits of a and b in record, where both stand, merged as MergePair merges them,
// and moves both past it; *ended when either ran out. Records hold few hits: they are merged
// a hit at a time, which costs less there than setting up runs.
int32_t MergePairRecord(uint32_t record, QueryVectorBaseT* a, QueryVectorBaseT* b,
                        UncompressedQueryVectorT* result, bool* ended) {
  for (;;) {
    const bool aFirst = !Before(b->Current(), a->Current());
    QueryVectorBaseT* first = aFirst ? a : b;
    QueryVectorBaseT* second = aFirst ? b : a;
    int32_t status = result->AppendInOrder(first->Current());
    if (status == IX_OK) status = first->Next();
    if (status == IX_END_OF_VECTOR) *ended = true;
    if (status == IX_END_OF_VECTOR || (status == IX_OK && first->Current().record != record)) {
      return AppendRecord(second, record, result, ended);
    }
    if (status != IX_OK) return status;
  }
}

// Two operands are merged a run of each at a time instead of through the tournament, with the
// same result.
int32_t MergePair(QueryVectorBaseT* a, QueryVectorBaseT* b, UncompressedQueryVectorT* result) {
  if (a->Current().record == 0) return b->Current().record == 0 ? IX_OK : AppendRest(b, result);
  if (b->Current().record == 0) return AppendRest(a, result);
  for (;;) {
    size_t takenA = 0;
    size_t takenB = 0;
    int32_t status = result->AppendMerged(a->Run(), b->Run(), &takenA, &takenB);
    if (status != IX_OK) return status;
    const int32_t movedA = a->Advance(takenA);
    if (movedA < 0) return movedA;
    const int32_t movedB = b->Advance(takenB);
    if (movedB < 0) return movedB;
    // A merge stops when one run is used up, so one operand at most ran out.
    if (movedA == IX_END_OF_VECTOR) return AppendRest(b, result);
    if (movedB == IX_END_OF_VECTOR) return AppendRest(a, result);
  }
}

// The records both operands hold are found by skipping the one behind to the other's record.
// A vector whose list ends before the target stays on its last hit, below the target.
int32_t AndPair(QueryVectorBaseT* a, QueryVectorBaseT* b, UncompressedQueryVectorT* result) {
  if (a->Current().record == 0 || b->Current().record == 0) return IX_OK;
  for (;;) {
    const uint32_t recordA = a->Current().record;
    const uint32_t recordB = b->Current().record;
    if (recordA == recordB) {
      bool ended = false;
      const int32_t status = MergePairRecord(recordA, a, b, result, &ended);
      if (status != IX_OK || ended) return status;
      continue;
    }
    QueryVectorBaseT* behind = recordA < recordB ? a : b;
    const uint32_t target = std::max(recordA, recordB);
    const int32_t status = behind->StepTo(target, 0);
    if (status != IX_OK) return status == IX_END_OF_VECTOR ? IX_OK : status;
    if (behind->Current().record < target) return IX_OK;
  }
}

// Moves vector, whose run lies wholly before record, to its first hit in record or beyond,
// passing over what its decoder can pass over: 0, 1 at its end (on its last hit), or an error.
int32_t SkipPast(QueryVectorBaseT* vector, std::span<const HitT> run, uint32_t record) {
  const int32_t status = vector->Advance(run.size() - 1);
  return status == IX_OK ? vector->StepTo(record, 0) : status;
}

// Whether lists of a and b are within kComparable of each other in length.
bool Comparable(const QueryVectorBaseT& a, const QueryVectorBaseT& b) {
  constexpr uint64_t kComparable = 8;
  return uint64_t{a.Entries()} * kComparable >= b.Entries() &&
         uint64_t{b.Entries()} * kComparable >= a.Entries();
}

// Moves vector past run, its hits that AndRuns took. When it is behind the other operand's
// record, its last hit lies in a record not appended (which the other operand cannot hold) and
// skips pay, it skips to that record instead.
int32_t MoveOnInAnd(QueryVectorBaseT* vector, std::span<const HitT> run, uint32_t otherRecord,
                    uint32_t lastAppended, bool skip) {
  const uint32_t lastRecord = run.back().record;
  if (!skip || lastRecord == lastAppended || lastRecord >= otherRecord) {
    return vector->Advance(run.size());
  }
  return SkipPast(vector, run, otherRecord);
}

// Two term vectors are intersected a run of decoded hits of each at a time. Lists of lengths
// within kComparable of each other meet in most groups: a skip would pass over little and
// start the next run small, so they step from run to run.
int32_t AndRuns(QueryVectorBaseT* a, QueryVectorBaseT* b, UncompressedQueryVectorT* result) {
  if (a->Current().record == 0 || b->Current().record == 0) return IX_OK;
  const bool skip = !Comparable(*a, *b);
  for (;;) {
    const std::span<const HitT> runA = a->Run();
    const std::span<const HitT> runB = b->Run();
    size_t takenA = 0;
    size_t takenB = 0;
    int32_t status = result->AppendIntersected(runA, runB, !skip, &takenA, &takenB);
    if (status != IX_OK) return status;
    // One run is used up; the other's cursor moves within its run.
    const bool usedA = takenA == runA.size();
    QueryVectorBaseT* used = usedA ? a : b;
    QueryVectorBaseT* other = usedA ? b : a;
    status = other->Advance(usedA ? takenB : takenA);
    if (status != IX_OK) return status;
    status = MoveOnInAnd(used, usedA ? runA : runB, other->Current().record, result->LastRecord(),
                         skip);
    if (status == IX_END_OF_VECTOR) {
      // The other operand's hits in the record being appended are still due.
      bool ended = false;
      const bool due = other->Current().record == result->LastRecord();
      return due ? AppendRecord(other, result->LastRecord(), result, &ended) : IX_OK;
    }
    if (status != IX_OK) return status;
  }
}

// Two term vectors are subtracted a run of decoded hits of each at a time. A dropped vector
// whose run lies wholly before the kept one's record skips to that record, passing over what
// its decoder can pass over; otherwise it steps on to its next run.
int32_t SubtractRuns(QueryVectorBaseT* kept, QueryVectorBaseT* dropped,
                     UncompressedQueryVectorT* result) {
  if (dropped->Current().record == 0) return AppendRest(kept, result);
  for (;;) {
    const std::span<const HitT> runKept = kept->Run();
    const std::span<const HitT> runDropped = dropped->Run();
    int32_t status = IX_OK;
    if (runDropped.back().record < runKept.front().record) {
      status = SkipPast(dropped, runDropped, runKept.front().record);
    } else {
      size_t takenKept = 0;
      size_t takenDropped = 0;
      status = result->AppendSubtracted(runKept, runDropped, &takenKept, &takenDropped);
      // One run is used up; the other's cursor moves within its run.
      if (status == IX_OK && takenKept == runKept.size()) {
        status = dropped->Advance(takenDropped);
        if (status == IX_OK) status = kept->Advance(takenKept);
        if (status != IX_OK) return status == IX_END_OF_VECTOR ? IX_OK : status;
        continue;
      }
      if (status == IX_OK) status = kept->Advance(takenKept);
      if (status == IX_OK) status = dropped->Advance(takenDropped);
    }
    // At its end the dropped vector rests on its last hit, below the kept one's record.
    if (status == IX_END_OF_VECTOR) return AppendRest(kept, result);
    if (status != IX_OK) return status;
  }
}

// Whether kept and dropped are subtracted a run at a time: term vectors of which the kept one
// is not much the shorter. Result vectors have no runs of hits ready, and a short kept list
// goes faster with a skip of the dropped one to each of its records.
bool ByRuns(const QueryVectorBaseT& kept, const QueryVectorBaseT& dropped) {
  constexpr uint64_t kShorter = 8;
  return kept.kind() == QueryVectorBaseT::Kind::kTerm &&
         dropped.kind() == QueryVectorBaseT::Kind::kTerm &&
         kept.Entries() * kShorter >= dropped.Entries();
}

// The list a term vector reads; null for a result vector.
const TermInfoT* ListOf(const QueryVectorBaseT& vector) {
  if (vector.kind() != QueryVectorBaseT::Kind::kTerm) return nullptr;
  // Term vectors besides the read-ahead ones, which are made only here, are compressed ones.
  return &static_cast<const CompressedQueryVectorT&>(vector).TermInfo();
}

// Whether a term vector of entries over list, which may be null, can be read ahead: a word
// list long enough to pay for a thread of its own.
bool ReadsAhead(const TermInfoT* list, uint32_t entries) {
  return list != nullptr && list->mode == WORD_MODE && ReadAheadVectorT::Pays(entries);
}

// Two vectors of one list note into one group table: one cannot be read ahead while the other
// is walked here.
bool SameList(const TermInfoT* a, const TermInfoT* b) {
  return a != nullptr && b != nullptr && a->inFile == b->inFile && a->fileOffset == b->fileOffset;
}

// Whether a and b, which a set operation walks from end to end a run at a time, are word lists
// long enough for one of them to be read ahead.
bool ReadAheadPays(const QueryVectorBaseT& a, const QueryVectorBaseT& b) {
  const TermInfoT* listA = ListOf(a);
  const TermInfoT* listB = ListOf(b);
  return listB != nullptr && listB->mode == WORD_MODE && !SameList(listA, listB) &&
         Comparable(a, b) && ReadsAhead(listA, std::min(a.Entries(), b.Entries()));
}

// walk(a, b), with the longer of a and b read ahead on a thread of its own where that pays, so
// that its decoding overlaps the decoding of the other and the operation's merge of their hits.
// One thread does as well as two, which would leave this one waiting, and holds up less of a
// busy machine. Without a thread both are walked here.
template <typename Walk>
int32_t WalkReadAhead(QueryVectorBaseT* a, QueryVectorBaseT* b, Walk walk) {
  if (!ReadAheadPays(*a, *b)) return walk(a, b);
  const bool aLonger = a->Entries() >= b->Entries();
  const std::unique_ptr<ReadAheadVectorT> ahead = ReadAheadVectorT::Start(aLonger ? a : b);
  if (!ahead) return walk(a, b);
  return aLonger ? walk(ahead.get(), b) : walk(a, ahead.get());
}

}  // namespace

QueryProcessorT::QueryProcessorT() { Reset(); }

void QueryProcessorT::Reset() {
  operands_.fill(nullptr);
  added_ = 0;
  live_ = 0;
}

int QueryProcessorT::AddOperand(QueryVectorBaseT* vector, int32_t* status) {
  if (added_ == kMaxOperands) return kRefused;
  operands_[added_] = vector;
  ++added_;
  ++live_;
  if (added_ != kBatchOperands) return kAdded;
  *status = IX_FULL;
  return kBatchFull;
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Or(int32_t* status) {
  return Produce([this](UncompressedQueryVectorT* result) { return FillOr(result); }, status);
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::And(uint32_t slack, int32_t* status) {
  return Produce(
      [this, slack](UncompressedQueryVectorT* result) { return FillAnd(slack, result); }, status);
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Not(int32_t* status) {
  return Produce([this](UncompressedQueryVectorT* result) { return FillNot(result); }, status);
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Proximity(uint32_t distance,
                                                                     int32_t* status) {
  return Produce(
      [this, distance](UncompressedQueryVectorT* result) {
        return FillProximity(distance, result);
      },
      status);
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Phrase(int32_t* status) {
  return Produce([this](UncompressedQueryVectorT* result) { return FillPhrase(result); },
                 status);
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Single(int32_t* status) {
  return Produce([this](UncompressedQueryVectorT* result) { return FillSingle(result); },
                 status);
}

std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Apply(uint32_t operatorCode,
                                                                 uint32_t parameter,
                                                                 uint32_t indexMode,
                                                                 int32_t* status) {
  const bool wordLevel = indexMode == WORD_MODE;
  switch (operatorCode) {
    case kAndOperator:
    case kCombineOperator:
      return And(parameter, status);
    case kOrOperator:
      return Or(status);
    case kNotOperator:
      return Not(status);
    case kPhraseOperator:
      return wordLevel ? Phrase(status) : And(parameter, status);
    case kProximityOperator:
      return wordLevel ? Proximity(parameter, status) : And(0, status);
    case kSingleOperator:
      return Single(status);
    default:
      Reset();
      *status = IX_OK;
      return nullptr;
  }
}

template <typename Fill>
std::unique_ptr<UncompressedQueryVectorT> QueryProcessorT::Produce(Fill fill, int32_t* status) {
  std::unique_ptr<UncompressedQueryVectorT> result = UncompressedQueryVectorT::CreateResult(status);
  if (result) {
    *status = fill(result.get());
    if (*status != IX_OK) result.reset();
  }
  Reset();
  return result;
}

int32_t QueryProcessorT::FillOr(UncompressedQueryVectorT* result) {
  if (added_ == 2) {
    return WalkReadAhead(operands_[0], operands_[1],
                         [result](QueryVectorBaseT* a, QueryVectorBaseT* b) {
                           return MergePair(a, b, result);
                         });
  }
  Build();
  while (QueryVectorBaseT* winner = Winner()) {
    if (winner->Current().record == 0) {
      RemoveWinner();
      continue;
    }
    int32_t status = result->AppendInOrder(winner->Current());
    if (status == IX_OK) status = Settle(winner->Next());
    if (status < 0) return status;
  }
  return IX_OK;
}

// A record in which fewer than the required operands stand can gain none later: the winner
// stands first, so every other operand stands in that record or beyond it. The lagging winner
// skips to the next record; with no slack every operand is required, so no record below the
// highest one a skip has reached can qualify either, and the winner skips to that one.
int32_t QueryProcessorT::FillAnd(uint32_t slack, UncompressedQueryVectorT* result) {
  if (added_ == 2 && slack == 0) {
    // Result vectors have no runs of hits ready: they are stepped a hit at a time.
    const bool terms = operands_[0]->kind() == QueryVectorBaseT::Kind::kTerm &&
                       operands_[1]->kind() == QueryVectorBaseT::Kind::kTerm;
    return terms ? WalkReadAhead(operands_[0], operands_[1],
                                 [result](QueryVectorBaseT* a, QueryVectorBaseT* b) {
                                   return AndRuns(a, b, result);
                                 })
                 : AndPair(operands_[0], operands_[1], result);
  }
  Build();
  const uint32_t required = slack < added_ ? added_ - slack : 0;
  uint32_t top = 0;
  while (QueryVectorBaseT* winner = Winner()) {
    if (required > live_) return IX_OK;
    const uint32_t record = winner->Current().record;
    if (record == 0) {
      RemoveWinner();
      continue;
    }
    if (nodes_[kRoot].matches >= required) {
      const int32_t status = DeliverRecord(record, result);
      if (status != IX_OK) return status;
      continue;
    }
    const uint32_t target = slack == 0 ? std::max(record + 1, top) : record + 1;
    const int32_t status = Settle(winner->SkipTo(target, 0));
    if (status < 0) return status;
    if (status == IX_OK && slack == 0) top = std::max(top, winner->Current().record);
  }
  return IX_OK;
}

int32_t QueryProcessorT::DeliverRecord(uint32_t record, UncompressedQueryVectorT* result) {
  while (QueryVectorBaseT* winner = Winner()) {
    if (winner->Current().record != record) break;
    int32_t status = result->AppendInOrder(winner->Current());
    if (status == IX_OK) status = Settle(winner->Next());
    if (status < 0) return status;
  }
  return IX_OK;
}

int32_t QueryProcessorT::FillNot(UncompressedQueryVectorT* result) {
  QueryVectorBaseT* kept = Operand(0);
  QueryVectorBaseT* dropped = Operand(1);
  if (kept != nullptr && kept->Current().record != 0) {
    const auto byRuns = [result](QueryVectorBaseT* k, QueryVectorBaseT* d) {
      return SubtractRuns(k, d, result);
    };
    const int32_t status = dropped == nullptr       ? AppendRest(kept, result)
                           : ByRuns(*kept, *dropped) ? WalkReadAhead(kept, dropped, byRuns)
                                                     : Subtract(kept, dropped, result);
    if (status != IX_OK) return status;
  }
  return result->Rewind();
}

// The kept vector's hits in a record of the dropped one are passed over a record at a time.
int32_t QueryProcessorT::Subtract(QueryVectorBaseT* kept, QueryVectorBaseT* dropped,
                                  UncompressedQueryVectorT* result) {
  for (;;) {
    const uint32_t record = kept->Current().record;
    if (record > dropped->Current().record) {
      // At its end the dropped vector rests on its last hit, below record.
      const int32_t status = dropped->SkipTo(record, 1);
      if (status == IX_END_OF_VECTOR) return AppendRest(kept, result);
      if (status < 0) return status;
      continue;
    }
    const bool keptRecord = record < dropped->Current().record;
    if (keptRecord) {
      const int32_t status = result->AppendInOrder(kept->Current());
      if (status != IX_OK) return status;
    }
    const int32_t status = keptRecord ? kept->Next() : kept->NextRecord();
    if (status != IX_OK) return status == IX_END_OF_VECTOR ? IX_OK : status;
  }
}

// A hit is delivered once it has been met within the distance of the other operand's hit.
// The operand that stands first is the one advanced; a hit met while it stands second waits,
// pending, until its operand is advanced or the other one ends, so the result stays ascending.
// While the first operand lies more than the distance before the second, the second stays
// where it is and none of the first operand's hits up to the second's word less the distance
// can meet it: the first operand skips them.
int32_t QueryProcessorT::FillProximity(uint32_t distance, UncompressedQueryVectorT* result) {
  QueryVectorBaseT* a = Operand(0);
  QueryVectorBaseT* b = Operand(1);
  if (a == nullptr || b == nullptr || a->Current().record == 0 || b->Current().record == 0) {
    return IX_OK;
  }
  bool pendingA = false;
  bool pendingB = false;
  for (;;) {
    const HitT& hitA = a->Current();
    const HitT& hitB = b->Current();
    const bool bFirst = !Before(hitA, hitB);
    const uint32_t gap = std::max(hitA.word, hitB.word) - std::min(hitA.word, hitB.word);
    const bool near = hitA.record == hitB.record && gap <= distance;
    QueryVectorBaseT* first = bFirst ? b : a;
    QueryVectorBaseT* second = bFirst ? a : b;
    bool& firstPending = bFirst ? pendingB : pendingA;
    bool& secondPending = bFirst ? pendingA : pendingB;
    if (near || firstPending) {
      const int32_t status = result->AppendInOrder(first->Current());
      if (status != IX_OK) return status;
    }
    firstPending = false;
    secondPending = secondPending || near;
    const HitT& other = second->Current();
    const uint32_t reach = other.word > distance ? other.word - distance : 0;
    int32_t status;
    if (near) {
      status = first->Next();
    } else if (first->Entries() <= second->Entries()) {
      status = StepClose(first, other.record, reach);
    } else {
      status = first->StepTo(other.record, reach);
    }
    if (status == IX_END_OF_VECTOR) {
      return secondPending ? result->AppendInOrder(second->Current()) : IX_OK;
    }
    if (status < 0) return status;
  }
}

// Overlapping occurrences (the same term twice in a phrase over a run of it) share positions;
// appending in order keeps each position once. Every occurrence holds a hit of the rarest
// operand, and occurrences are found in the order of their first positions.
int32_t QueryProcessorT::FillPhrase(UncompressedQueryVectorT* result) {
  if (added_ == 0) return IX_OK;
  for (uint32_t n = 0; n < added_; ++n) {
    if (Operand(n)->Current().record == 0) return IX_OK;
  }
  PhraseOrder order;
  for (uint32_t n = 0; n < added_; ++n) order[n] = n;
  std::stable_sort(order.begin(), order.begin() + added_, [this](uint32_t a, uint32_t b) {
    return Operand(a)->Entries() < Operand(b)->Entries();
  });
  // One vector added twice is stepped for both operands: its positions are aligned in turn.
  return DistinctOperands() ? FillPhraseByProbes(order, result)
                            : FillPhraseByAlignment(order, result);
}

// The operands are probed in the order of their lengths, each only for the candidates that
// the shorter ones left standing, so that every list is walked forward once and the cheapest
// probes reject first. found holds a row of kPhraseBatch hits per operand, the hit at each
// candidate's position, and a last row for the probe under way.
int32_t QueryProcessorT::FillPhraseByProbes(const PhraseOrder& order,
                                            UncompressedQueryVectorT* result) {
  const uint32_t rarest = order[0];
  std::unique_ptr<HitT[]> found(new (std::nothrow) HitT[(added_ + 1) * kPhraseBatch]);
  if (!found) return IX_ERR_MEMORY;
  // The rarest operand is taken hit by hit; it lets its group table go before a thread may
  // read it ahead.
  Operand(rarest)->WalkInOrder();
  const std::unique_ptr<ReadAheadVectorT> ahead = ReadAheadRarest(rarest);
  QueryVectorBaseT* candidatesFrom = ahead ? ahead.get() : Operand(rarest);
  const auto row = [&found](uint32_t n) { return found.get() + n * kPhraseBatch; };
  HitT* probed = row(added_);
  std::array<uint32_t, kPhraseBatch> starts;
  std::array<uint32_t, kPhraseBatch> standing;
  std::array<QueryVectorBaseT::Target, kPhraseBatch> targets;
  bool last = false;
  while (!last) {
    uint32_t candidates = 0;
    int32_t status = GatherPhraseCandidates(candidatesFrom, rarest, row(rarest), starts.data(),
                                            &candidates, &last);
    if (status != IX_OK) return status;
    for (uint32_t c = 0; c < candidates; ++c) standing[c] = c;
    uint32_t left = candidates;
    for (uint32_t i = 1; i < added_ && left > 0; ++i) {
      const uint32_t n = order[i];
      for (uint32_t j = 0; j < left; ++j) {
        targets[j] = {row(rarest)[standing[j]].record, starts[standing[j]] + n};
      }
      status = Operand(n)->Probe(targets.data(), left, probed);
      if (status < 0) return status;
      // An operand that ran out holds no position beyond this batch.
      if (status != IX_OK) last = true;
      uint32_t kept = 0;
      for (uint32_t j = 0; j < left; ++j) {
        if (probed[j].record == 0) continue;
        row(n)[standing[j]] = probed[j];
        standing[kept++] = standing[j];
      }
      left = kept;
    }
    for (uint32_t j = 0; j < left; ++j) {
      for (uint32_t n = 0; n < added_; ++n) {
        status = result->AppendInOrder(row(n)[standing[j]]);
        if (status != IX_OK) return status;
      }
    }
  }
  return IX_OK;
}

// A hit of the rarest operand, number rarest, stands in an occurrence only when the words
// before and after it in the phrase fit in the record's word numbers.
int32_t QueryProcessorT::GatherPhraseCandidates(QueryVectorBaseT* vector, uint32_t rarest,
                                                HitT* hits, uint32_t* starts,
                                                uint32_t* candidates, bool* last) {
  const uint32_t after = added_ - 1 - rarest;
  while (*candidates < kPhraseBatch) {
    const std::span<const HitT> run = vector->Run();
    const size_t take = std::min<size_t>(run.size(), kPhraseBatch - *candidates);
    for (size_t k = 0; k < take; ++k) {
      const HitT& hit = run[k];
      if (hit.word <= rarest || hit.word > UINT32_MAX - after) continue;
      hits[*candidates] = hit;
      starts[*candidates] = hit.word - rarest;
      ++*candidates;
    }
    const int32_t moved = vector->Advance(take);
    if (moved < 0) return moved;
    if (moved != IX_OK) {
      *last = true;
      return IX_OK;
    }
  }
  return IX_OK;
}

// A candidate start only moves past positions at which some operand has no hit where the
// phrase needs one.
int32_t QueryProcessorT::FillPhraseByAlignment(const PhraseOrder& order,
                                               UncompressedQueryVectorT* result) {
  const uint32_t rarest = order[0];
  const HitT& first = Operand(rarest)->Current();
  PhraseStart start{first.record, first.word > rarest ? first.word - rarest : 1};
  for (;;) {
    bool aligned = false;
    int32_t status = AlignPhrase(order, &start, &aligned);
    if (status == IX_END_OF_VECTOR) return IX_OK;
    if (status != IX_OK) return status;
    if (!aligned) continue;
    for (uint32_t n = 0; n < added_; ++n) {
      status = result->AppendInOrder(Operand(n)->Current());
      if (status != IX_OK) return status;
    }
    if (!NextPhraseStart(start.record, start.word + 1, &start)) return IX_OK;
  }
}

// The rarest operand's hits are all taken, in order, while the others are probed: a long word
// list of its own is read ahead, so that its decoding overlaps the probes.
std::unique_ptr<ReadAheadVectorT> QueryProcessorT::ReadAheadRarest(uint32_t rarest) const {
  const TermInfoT* list = ListOf(*operands_[rarest]);
  if (!ReadsAhead(list, operands_[rarest]->Entries())) return nullptr;
  for (uint32_t n = 0; n < added_; ++n) {
    if (n != rarest && SameList(ListOf(*operands_[n]), list)) return nullptr;
  }
  return ReadAheadVectorT::Start(operands_[rarest]);
}

bool QueryProcessorT::DistinctOperands() const {
  for (uint32_t n = 1; n < added_; ++n) {
    if (std::find(operands_.begin(), operands_.begin() + n, operands_[n]) !=
        operands_.begin() + n) {
      return false;
    }
  }
  return true;
}

// The rarest operand is moved first, a few hits at a time, so that the others skip to where it
// can take part. Inlined into FillPhraseByAlignment, its one caller, which calls it for every
// candidate start.
[[gnu::always_inline]] inline int32_t QueryProcessorT::AlignPhrase(const PhraseOrder& order,
                                                                   PhraseStart* start,
                                                                   bool* aligned) {
  for (uint32_t i = 0; i < added_; ++i) {
    const uint32_t n = order[i];
    if (start->word > UINT32_MAX - n) {
      return NextPhraseStart(start->record, 0, start) ? IX_OK : IX_END_OF_VECTOR;
    }
    const uint32_t word = start->word + n;
    QueryVectorBaseT* operand = Operand(n);
    if (Before(operand->Current(), HitT{start->record, word})) {
      const int32_t status =
          i == 0 ? StepClose(operand, start->record, word) : operand->StepTo(start->record, word);
      if (status != IX_OK) return status;
      // A list that ends before the target leaves its cursor on its last hit.
      if (Before(operand->Current(), HitT{start->record, word})) return IX_END_OF_VECTOR;
    }
    const HitT& hit = operand->Current();
    if (hit.record != start->record || hit.word != word) {
      *start = {hit.record, hit.word > n ? hit.word - n : 1};
      return IX_OK;
    }
  }
  *aligned = true;
  return IX_OK;
}

bool QueryProcessorT::NextPhraseStart(uint32_t record, uint32_t word, PhraseStart* start) {
  if (word == 0) {
    // The record's last position is passed: the next record begins.
    if (record == UINT32_MAX) return false;
    ++record;
    word = 1;
  }
  *start = {record, word};
  return true;
}

int32_t QueryProcessorT::FillSingle(UncompressedQueryVectorT* result) {
  Build();
  return Winner() != nullptr ? result->CopyFrom(Winner(), 0) : IX_OK;
}

QueryVectorBaseT* QueryProcessorT::Operand(uint32_t n) const {
  return n < added_ ? operands_[n] : nullptr;
}

QueryProcessorT::Node QueryProcessorT::LeafOf(QueryVectorBaseT* vector, uint32_t operand) {
  const HitT& hit = vector->Current();
  return Node{vector, operand, 1, uint64_t{hit.record} << 32 | hit.word};
}

void QueryProcessorT::Build() {
  leaf_ = std::bit_ceil(std::max<uint32_t>(added_, 1));
  for (uint32_t n = 0; n < leaf_; ++n) {
    nodes_[leaf_ + n] = n < added_ ? LeafOf(operands_[n], n) : Node{};
  }
  for (uint32_t node = leaf_ - 1; node >= kRoot; --node) Decide(node);
}

void QueryProcessorT::Decide(uint32_t node) {
  const Node& left = nodes_[2 * node];
  const Node& right = nodes_[2 * node + 1];
  if (left.vector == nullptr || right.vector == nullptr) {
    nodes_[node] = left.vector != nullptr ? left : right;
    return;
  }
  // On equal hits the lower operand wins.
  Node winner = right.position < left.position ? right : left;
  if (left.position >> 32 == right.position >> 32) winner.matches = left.matches + right.matches;
  nodes_[node] = winner;
}

void QueryProcessorT::ReplayFrom(uint32_t leaf) {
  for (uint32_t node = leaf / 2; node >= kRoot; node /= 2) Decide(node);
}

void QueryProcessorT::RemoveWinner() {
  const uint32_t leaf = leaf_ + nodes_[kRoot].operand;
  nodes_[leaf] = Node{};
  ReplayFrom(leaf);
  --live_;
}

int32_t QueryProcessorT::Settle(int32_t moved) {
  if (moved == IX_OK) {
    const uint32_t operand = nodes_[kRoot].operand;
    nodes_[leaf_ + operand] = LeafOf(nodes_[kRoot].vector, operand);
    ReplayFrom(leaf_ + operand);
  }
  if (moved == IX_END_OF_VECTOR) RemoveWinner();
  return moved;
}

}  // namespace tessel
