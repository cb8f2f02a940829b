// UncompressedQueryVectorT: a result vector. Hits are appended in ascending order into a memory
// window that starts at 170 hits and doubles as it fills, up to the vector's largest window;
// a full largest window is written to an overflow file, a temporary file of 24-byte hits that
// the vector creates, owns and deletes when it is destroyed. Once rewound it is read forwards
// and backwards any number of times, one window in memory at a time. Query evaluation builds
// them; callers of the engine receive them and own them until they delete them.
//
// Appending after reading has started is not supported (it breaks no memory, only the order).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "retrieval/hit.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/query_vector_base.h"

namespace tessel {

class FileClassT;
class QueryWorkersT;

class UncompressedQueryVectorT final : public QueryVectorBaseT {
 public:
  // The first window of every vector: 170 hits.
  static constexpr uint32_t kFirstWindowBytes = 4096;
  // The largest window of the result vectors the engine makes, unless a test has set another.
  static constexpr uint32_t kResultWindowBytes = 64 << 20;

  // An empty vector whose window grows to hold windowBytes / 24 hits, at least one; null with
  // status -1 when the memory cannot be obtained. A window that cannot grow for want of
  // memory spills where it stands.
  static std::unique_ptr<UncompressedQueryVectorT> Create(uint32_t windowBytes, int32_t* status);
  // A vector with the largest window of the engine's result vectors.
  static std::unique_ptr<UncompressedQueryVectorT> CreateResult(int32_t* status);
  // Sets that largest window for the vectors made from now on; 0 restores kResultWindowBytes.
  static void SetResultWindowForTesting(uint32_t windowBytes);
  ~UncompressedQueryVectorT() override;

  // Callers hold result vectors as handles: each lies at an address no recent handle had, and
  // a deleted vector's block is held back until many more have been deleted, so that a handle
  // kept after its vector was deleted does not name a newer one.
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  // Appends hit with its score cleared: 0, or -1, -11, -4 when the full window cannot be
  // written to the overflow file; -1 too when the query's memory budget refuses the window
  // more room. Counts a new record when the hit's record is above the last
  // one appended and a new position when its word is above the last one in that record.
  int32_t Append(const HitT& hit) {
    if (windowIndex_ == capacity_) {
      const int32_t status = MakeRoom();
      if (status != IX_OK) return status;
    }
    Store(hit);
    return IX_OK;
  }
  // Appends hit when it lies after every hit appended so far in record-then-word order and
  // drops it otherwise, so that a vector built only this way is ascending and holds no hit
  // twice. 0, or an error of Append.
  int32_t AppendInOrder(const HitT& hit) {
    const bool after =
        hit.record > lastRecord_ || (hit.record == lastRecord_ && hit.word > lastWord_);
    return after ? Append(hit) : IX_OK;
  }
  // Appends hits as AppendInOrder would one by one: 0, or an error of Append.
  int32_t AppendRunInOrder(std::span<const HitT> hits);
  // Merges the runs a and b as AppendInOrder would append their hits one by one in
  // record-then-word order, of two equal hits a's first, until one run is used up: the hits
  // taken from each in *takenA and *takenB. 0, or an error of Append.
  int32_t AppendMerged(std::span<const HitT> a, std::span<const HitT> b, size_t* takenA,
                       size_t* takenB);
  // Takes hits from the runs a and b in the order AppendMerged takes them, and appends those
  // of the records that both runs stand in when the first of their hits is taken, and of the
  // record appended last: an intersection of two operands, whose runs are its next hits. The
  // hits taken from each in *takenA and *takenB; 0, or an error of Append. interleaved says
  // that the runs come from lists of about the same length, whose hits take turns closely:
  // which comes first is then decided without a branch, which costs more where one list
  // stands alone for long stretches.
  int32_t AppendIntersected(std::span<const HitT> a, std::span<const HitT> b, bool interleaved,
                            size_t* takenA, size_t* takenB);
  // Walks the runs kept and dropped in record order, of a record in both kept's first, until
  // one run is used up, and appends as AppendInOrder would the hits of kept whose record the
  // hit dropped stands on lies beyond: a difference of two operands, whose runs are its next
  // hits. The hits taken from each in *takenKept and *takenDropped; 0, or an error of Append.
  int32_t AppendSubtracted(std::span<const HitT> kept, std::span<const HitT> dropped,
                           size_t* takenKept, size_t* takenDropped);
  // The record of the last hit appended; 0 before the first.
  uint32_t LastRecord() const { return lastRecord_; }
  // Rewinds source and appends its hits, from its current hit to its end, with recordOffset
  // added to their records; an empty source adds nothing. 0, or the first error. Used to
  // gather per-segment results (the offset is the records of the earlier segments) and to
  // turn a term vector into a result vector (offset 0). REQUIRES: source != this.
  int32_t CopyFrom(QueryVectorBaseT* source, uint32_t recordOffset);
  // Appends the hits of every source, each shifted by its offset, as CopyFrom of one source after
  // the other would. The sources are copied at once by workers into a window made to hold them all,
  // when the vector is empty, its largest window has room for them and the workers are free;
  // otherwise one after another as CopyFrom copies them. 0, or the error of the first source in
  // order that failed. REQUIRES: as many offsets as sources; no source is this vector.
  int32_t GatherFrom(std::span<UncompressedQueryVectorT* const> sources,
                     std::span<const uint32_t> offsets, QueryWorkersT* workers);

  // Next: landing on the last hit answers 0; only the call after it answers 1.
  int32_t Previous();
  // Always moves at least once unless the cursor is on the last hit; 1 when no hit at or after
  // the target follows.
  int32_t SkipTo(uint32_t record, uint32_t word) override;
  // Puts the cursor on the first hit, writing out the window first when it holds hits not yet
  // in the overflow file. An empty vector shows record 0 and word 0.
  int32_t Rewind() override;
  // Moves to the last hit of the previous record; at the start 1, on the first hit.
  int32_t PreviousRecord();

  uint32_t TotalHits() const { return total_; }
  uint32_t Positions() const { return positions_; }

 private:
  // The window lives in malloc's memory, so that growing it may move no hits at all.
  struct FreeWindow {
    void operator()(HitT* window) const { std::free(window); }
  };
  using Window = std::unique_ptr<HitT[], FreeWindow>;

  UncompressedQueryVectorT(Window window, uint32_t capacity, uint32_t largest);

  int32_t NextBeyondAhead() override;
  // Puts hit, its score cleared, in the window's next slot and counts it, with branches:
  // measured, they cost less here than CopyHit's count, whose chain runs through the members
  // from one hit to the next. REQUIRES: the window has a free slot.
  void Store(const HitT& hit) {
    CopyFields(hit, 0, &window_[windowIndex_++]);
    dirty_ = true;
    if (hit.record > lastRecord_) {
      lastRecord_ = hit.record;
      lastWord_ = 0;
      ++records_;
    }
    if (hit.word > lastWord_) {
      lastWord_ = hit.word;
      ++positions_;
    }
    ++total_;
    ++entries_;
  }
  // What appending counts, as the members hold it.
  struct Counts {
    uint32_t lastRecord;
    uint32_t lastWord;
    uint32_t records;
    uint32_t positions;
  };
  Counts TakeCounts() const { return {lastRecord_, lastWord_, records_, positions_}; }
  // Sets the counts and counts stored more hits in the window.
  void PutCounts(const Counts& counts, uint32_t stored) {
    lastRecord_ = counts.lastRecord;
    lastWord_ = counts.lastWord;
    records_ = counts.records;
    positions_ = counts.positions;
    dirty_ = dirty_ || stored > 0;
    windowIndex_ += stored;
    total_ += stored;
    entries_ += stored;
  }
  // Copies hit into slot with its score cleared and recordOffset added to its record. The
  // fields are copied one by one: hits come from decoders and callers that have just stored
  // them field by field, and a wider load would wait for those stores.
  static void CopyFields(const HitT& hit, uint32_t recordOffset, HitT* slot) {
    slot->record = hit.record + recordOffset;
    slot->word = hit.word;
    slot->count = hit.count;
    slot->weight = hit.weight;
    slot->score = 0;
    slot->flagA = hit.flagA;
    slot->flagB = hit.flagB;
    slot->padding[0] = slot->padding[1] = 0;
  }
  // CopyFields, and counts the hit without a branch on it, as whether a hit of a run opens a
  // record is close to random.
  static void CopyHit(const HitT& hit, uint32_t recordOffset, HitT* slot, Counts* counts) {
    CopyFields(hit, recordOffset, slot);
    const uint32_t record = slot->record;
    const uint32_t newRecord = record > counts->lastRecord;
    counts->records += newRecord;
    counts->lastRecord = std::max(counts->lastRecord, record);
    // All ones within the record, zero when the hit opens a new one.
    const uint32_t lastWord = counts->lastWord & (newRecord - 1);
    counts->positions += hit.word > lastWord;
    counts->lastWord = std::max(lastWord, hit.word);
  }
  // Whether hit lies after the last hit counted.
  static bool After(const HitT& hit, const Counts& counts) {
    return hit.record > counts.lastRecord ||
           (hit.record == counts.lastRecord && hit.word > counts.lastWord);
  }
  // The hit's record and word in one number, ordered as the hits are.
  // One load of the first eight bytes, record then word little-endian, turned round.
  static uint64_t Key(const HitT& hit) {
    static_assert(offsetof(HitT, record) == 0 && offsetof(HitT, word) == 4);
    uint64_t pair;
    std::memcpy(&pair, &hit, sizeof(pair));
    return std::rotl(pair, 32);
  }
  // Copies hit into slot and, when kept and it lies after the last hit counted, counts it as
  // CopyHit does: 1 then, else 0 and the counts stay. Without a branch on either.
  static uint32_t StoreIf(bool kept, const HitT& hit, HitT* slot, Counts* counts) {
    CopyFields(hit, 0, slot);
    const uint32_t record = hit.record;
    const uint32_t word = hit.word;
    const bool newRecord = record > counts->lastRecord;
    const bool sameRecord = record == counts->lastRecord;
    const uint32_t stored = kept & (newRecord | (sameRecord & (word > counts->lastWord)));
    // The last word of the record, zero when the hit opens a new one.
    const uint32_t lastWord = newRecord ? 0 : counts->lastWord;
    counts->records += stored & newRecord;
    counts->positions += stored & (word > lastWord);
    counts->lastRecord = stored ? record : counts->lastRecord;
    counts->lastWord = stored ? word : counts->lastWord;
    return stored;
  }
  // Copies hit into the slot at *slot and moves *slot on when it lies after the last hit
  // counted; drops it otherwise.
  static void CopyInOrder(const HitT& hit, HitT** slot, Counts* counts) {
    if (After(hit, *counts)) CopyHit(hit, 0, (*slot)++, counts);
  }
  // Takes the first hit of the runs a and b (of two equal hits a's first), as first(head of
  // a, head of b) says which, until one is used up, and appends it as AppendInOrder would when
  // keep(head of a, head of b, hit, counts) says so: the hits taken from each in *takenA and
  // *takenB. 0, or an error of Append.
  template <typename First, typename Keep>
  int32_t MergeRuns(std::span<const HitT> a, std::span<const HitT> b, First first, Keep keep,
                    size_t* takenA, size_t* takenB);
  // Whether a comes first of a and b: on their keys, without a branch, or on their records
  // first.
  struct FirstByKey {
    bool operator()(const HitT& a, const HitT& b) const { return Key(a) <= Key(b); }
  };
  struct FirstByRecord {
    bool operator()(const HitT& a, const HitT& b) const { return AtOrAfter(b, a.record, a.word); }
  };
  // Runs fill(&slot, end, &counts), which stores hits from slot on up to end, the window's
  // free slots, and the counts of what it stores: true when it stopped at end with a hit to
  // store, which it is then run again for once room is made. 0, or the error of making room.
  template <typename Fill>
  int32_t FillWindow(Fill fill);
  // Frees a slot of the full window: grows it, or writes it to the overflow file. 0, or the
  // error of Append.
  int32_t MakeRoom();
  // Appends hits a run at a time, each run as long as the window has free slots for, which
  // store(run) stores: 0, or the first error of making room or of store.
  template <typename StoreRunOf>
  int32_t AppendInWindowRuns(std::span<const HitT> hits, StoreRunOf store);
  // Calls visit(hits) with the hits of each window in turn, from the one the vector stands in,
  // which must be its first: 0, or the first error of visit or of reading the overflow file.
  template <typename Visit>
  int32_t ForEachWindow(Visit visit);
  // CopyFrom a result vector: its hits are appended a window at a time. When the source
  // continues this vector (ContinuesWith), they are copied as they are and its counts added
  // at the end; an error leaves the hits copied before it uncounted.
  int32_t CopyWindows(UncompressedQueryVectorT* source, uint32_t recordOffset);
  // Whether counting the hits of source, shifted by recordOffset, after those of this vector
  // adds just the counts of source. REQUIRES: source holds a hit, its first in slot 0.
  bool ContinuesWith(const UncompressedQueryVectorT& source, uint32_t recordOffset) const;
  // Adds the counts of source, whose hits shifted by recordOffset were appended last.
  void AddCounts(const UncompressedQueryVectorT& source, uint32_t recordOffset);
  // CopyFrom of each source in turn: 0, or the first error.
  int32_t CopyInTurn(std::span<UncompressedQueryVectorT* const> sources,
                     std::span<const uint32_t> offsets);
  // Grows the window at once to hold count hits: false when it cannot, as the overflow file
  // exists, count passes the largest window, or the budget or memory refuses the room.
  bool GrowWindowTo(uint32_t count);
  // Copies every hit of this vector, its records shifted by recordOffset, to the slots from
  // slots on, rewinding it first: 0, -35 at a record that would pass 2^32 - 1, or the error of
  // reading the overflow file. The cursor is left on the last hit.
  int32_t CopyShiftedTo(HitT* slots, uint32_t recordOffset);
  // After the hits of sources were copied into the window one after another from slot 0:
  // counts them as CopyFrom of each in turn would have.
  void CountGathered(std::span<UncompressedQueryVectorT* const> sources,
                     std::span<const uint32_t> offsets, uint32_t count);
  // Appends hits of a result vector with recordOffset added to their records, without
  // counting them. REQUIRES: no record passes 2^32 - 1 when shifted.
  int32_t AppendUncounted(std::span<const HitT> hits, uint32_t recordOffset);
  // Appends hits with recordOffset added to their records: 0, -4 when a record would pass
  // 2^32 - 1, or the error of Append.
  int32_t AppendShifted(std::span<const HitT> hits, uint32_t recordOffset);
  // Stores hits as Store does, keeping the counts in locals meanwhile (the window's slots
  // could alias the members, which would keep every count in memory): 0, or -4 at the first
  // hit whose record would overflow, the hits before it stored. REQUIRES: the window has a
  // free slot for each hit.
  int32_t StoreRun(std::span<const HitT> hits, uint32_t recordOffset);

  // Doubles the window, up to the largest; false when it is that already or memory is short.
  bool GrowWindow();
  // Writes the full window at the end of the overflow file, creating the file first.
  int32_t SpillWindow();
  // Writes the window's hits not yet in the overflow file to their place in it.
  int32_t WriteBack();
  // Reads count hits from ordinal base on into the window, which then starts at base.
  int32_t LoadWindow(uint32_t base, uint32_t count);
  bool OnLastHit() const;
  void ShowSlot(uint32_t slot);

  Window window_;
  // Hits the window holds; fixed once the overflow file exists.
  uint32_t capacity_;
  const uint32_t largest_;
  // While appending: hits in the window; while reading: the slot of the current hit.
  uint32_t windowIndex_ = 0;
  // Ordinal of the hit in slot 0.
  uint32_t windowBase_ = 0;
  uint32_t total_ = 0;
  uint32_t positions_ = 0;
  uint32_t lastRecord_ = 0;
  uint32_t lastWord_ = 0;
  // The window holds appended hits that the overflow file does not.
  bool dirty_ = false;
  // The window's bytes as charged to the budget of the query that made the vector; a window
  // the budget refused to grow fails the append instead of spilling.
  QueryMemoryBudgetT::Charges charges_;
  bool overBudget_ = false;
  std::unique_ptr<FileClassT> overflow_;
};

}  // namespace tessel
