/*
 * Keeps an ascending list of hits in a memory window and, once that can grow no further, in a file
 * read back one window at a time. Appending fills free slots and calls MakeRoom when none is left;
 * windowIndex_ counts the window's hits then, and turns into the cursor when Rewind or a step
 * calls ShowSlot. capacity_ stays fixed once the file exists, so windows lie in it at multiples of
 * capacity_ and windowBase_ can step by it both ways. Bulk appends and merges work on a local copy
 * of the counts and put it back before room is made.
 */
#include "retrieval/uncompressed_query_vector.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "api/handle_registry.h"
#include "retrieval/query_memory_budget.h"
#include "retrieval/query_workers.h"
#include "storage/file_class.h"
#include "tessel32.h"

namespace tessel {
namespace {

// Read when a vector is made, and turned there into its constant largest_, so a change leaves
// existing vectors as they are.
uint32_t resultWindowBytes = UncompressedQueryVectorT::kResultWindowBytes;

}  // namespace

std::unique_ptr<UncompressedQueryVectorT> UncompressedQueryVectorT::Create(uint32_t windowBytes,
                                                                           int32_t* status) {
  // At least one hit, as a window of no slots could neither double nor take a hit. The default of
  // 67108864 bytes gives 2796202 hits.
  const uint32_t largest = std::max<uint32_t>(1, windowBytes / sizeof(HitT));
  const uint32_t capacity = std::min<uint32_t>(largest, kFirstWindowBytes / sizeof(HitT));
  QueryMemoryBudgetT::Charges charges;
  std::unique_ptr<UncompressedQueryVectorT> vector;
  // The budget is asked before malloc, so a refusal allocates nothing.
  if (QueryMemoryBudgetT::Charge(&charges, capacity * sizeof(HitT))) {
    Window window(static_cast<HitT*>(std::malloc(capacity * sizeof(HitT))));
    if (window) {
      vector.reset(
          new (std::nothrow) UncompressedQueryVectorT(std::move(window), capacity, largest));
    }
    // From here the vector's destructor gives the charge back; the local copy must not be given
    // back as well, which is why the next step runs only without a vector.
    if (vector) vector->charges_ = charges;
  }
  if (!vector) QueryMemoryBudgetT::GiveBack(&charges);
  *status = vector ? IX_OK : IX_ERR_MEMORY;
  return vector;
}

void* UncompressedQueryVectorT::operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return NewHandleBlock(bytes);
}

void UncompressedQueryVectorT::operator delete(void* block) noexcept { FreeHandleBlock(block); }

// The language calls this form only when a constructor throws after the nothrow new; it must free
// through the same allocator as the ordinary delete.
void UncompressedQueryVectorT::operator delete(void* block, const std::nothrow_t&) noexcept {
  FreeHandleBlock(block);
}

std::unique_ptr<UncompressedQueryVectorT> UncompressedQueryVectorT::CreateResult(int32_t* status) {
  return Create(resultWindowBytes, status);
}

void UncompressedQueryVectorT::SetResultWindowForTesting(uint32_t windowBytes) {
  resultWindowBytes = windowBytes == 0 ? kResultWindowBytes : windowBytes;
}

UncompressedQueryVectorT::UncompressedQueryVectorT(Window window, uint32_t capacity,
                                                   uint32_t largest)
    : QueryVectorBaseT(Kind::kResult),
      window_(std::move(window)),
      capacity_(capacity),
      largest_(largest) {}

UncompressedQueryVectorT::~UncompressedQueryVectorT() {
  // Without a spill there is no file. The window itself is freed after this body, by its own
  // deleter.
  if (overflow_) overflow_->Delete();
  QueryMemoryBudgetT::GiveBack(&charges_);
}

// Growing is tried first. It fails at the largest window, once the file exists, or when memory is
// short, and then the window is spilled; a refusal by the budget is an error instead. On success
// windowIndex_ is below capacity_, but the window may have moved or restarted at slot 0, so
// callers must work out their slot again.
int32_t UncompressedQueryVectorT::MakeRoom() {
  if (GrowWindow()) return IX_OK;
  return overBudget_ ? IX_ERR_MEMORY : SpillWindow();
}

int32_t UncompressedQueryVectorT::CopyFrom(QueryVectorBaseT* source, uint32_t recordOffset) {
  if (source->kind() == Kind::kResult) {
    return CopyWindows(static_cast<UncompressedQueryVectorT*>(source), recordOffset);
  }
  int32_t status = source->Rewind();
  if (status < 0 || source->Entries() == 0) return status;
  // Each turn takes the current hit by itself, then whatever the source has decoded ahead as one
  // run, passes over that run and steps on. The first hit needs its own overflow test here, as
  // Append does not shift; AppendShifted tests the rest.
  do {
    HitT hit = source->Current();
    if (hit.record > UINT32_MAX - recordOffset) return IX_ERR_COMPRESSION;
    hit.record += recordOffset;
    status = Append(hit);
    const std::span<const HitT> ahead = source->Ahead();
    if (status == IX_OK && !ahead.empty()) {
      status = AppendShifted(ahead, recordOffset);
      source->PassAhead();
    }
    if (status != IX_OK) return status;
    status = source->Next();
  } while (status == IX_OK);
  return status == IX_END_OF_VECTOR ? IX_OK : status;
}

// The vector's cursor is left on its last hit, where stepping through it would leave it.
template <typename Visit>
int32_t UncompressedQueryVectorT::ForEachWindow(Visit visit) {
  // Needs a vector with at least one hit, since count - 1 would wrap otherwise; both callers
  // return early on an empty one. With capacity_ 170 and 400 hits the visits get 170, 170 and 60
  // hits, from bases 0, 170 and 340.
  for (;;) {
    const uint32_t count = std::min(capacity_, total_ - windowBase_);
    int32_t status = visit(std::span<const HitT>(window_.get(), count));
    if (status != IX_OK) return status;
    const uint32_t next = windowBase_ + count;
    if (next == total_) {
      ShowSlot(count - 1);
      return IX_OK;
    }
    status = LoadWindow(next, std::min(capacity_, total_ - next));
    if (status != IX_OK) return status;
  }
}

int32_t UncompressedQueryVectorT::CopyWindows(UncompressedQueryVectorT* source,
                                              uint32_t recordOffset) {
  int32_t status = source->Rewind();
  if (status < 0 || source->total_ == 0) return status;
  // Asked after Rewind, which brings the source's first hit to slot 0, and before anything is
  // appended. AppendUncounted leaves lastRecord_ alone, so the source's counts can be added in one
  // step at the end.
  const bool asCounted = ContinuesWith(*source, recordOffset);
  status = source->ForEachWindow([&](std::span<const HitT> hits) {
    return asCounted ? AppendUncounted(hits, recordOffset) : AppendShifted(hits, recordOffset);
  });
  if (status == IX_OK && asCounted) AddCounts(*source, recordOffset);
  return status;
}

// Sources are copied at once only when there is enough to share out: a small gathering costs
// less than waking the workers.
int32_t UncompressedQueryVectorT::GatherFrom(std::span<UncompressedQueryVectorT* const> sources,
                                             std::span<const uint32_t> offsets,
                                             QueryWorkersT* workers) {
  constexpr uint64_t kGatheredHits = 65536;
  const auto count = static_cast<uint32_t>(sources.size());
  // 64 bits wide, so that the sum of many 32-bit totals cannot wrap and slip under largest_.
  uint64_t hits = 0;
  for (const UncompressedQueryVectorT* source : sources) hits += source->total_;
  std::unique_ptr<uint32_t[]> firsts(new (std::nothrow) uint32_t[count]);
  std::unique_ptr<int32_t[]> statuses(new (std::nothrow) int32_t[count]);
  // The window is grown last, only when every other condition holds. Falling back costs nothing
  // but speed, as CopyInTurn gives the same hits and counts.
  if (!firsts || !statuses || total_ != 0 || hits < kGatheredHits || hits > largest_ ||
      !GrowWindowTo(static_cast<uint32_t>(hits))) {
    return CopyInTurn(sources, offsets);
  }
  // Each source starts where the one before it ends: totals of 40000, 0 and 30000 give firsts of
  // 0, 40000 and 40000. The ranges do not overlap, so the workers write without a lock.
  for (uint32_t i = 0, first = 0; i < count; first += sources[i++]->total_) firsts[i] = first;
  const bool copied = workers->Run(count, [&](uint32_t i) {
    // This moves the source's own cursor and, if it has spilled, its window, so two workers must
    // not share a source.
    statuses[i] = sources[i]->CopyShiftedTo(window_.get() + firsts[i], offsets[i]);
  });
  // windowIndex_ and total_ are still 0, so copying in turn starts at slot 0 and overwrites
  // whatever is there.
  if (!copied) return CopyInTurn(sources, offsets);
  // Looked at in source order, not in order of finishing, so the error is the one copying in turn
  // would meet first. The vector still counts as empty on that return, as CountGathered has not
  // run.
  for (uint32_t i = 0; i < count; ++i) {
    if (statuses[i] != IX_OK) return statuses[i];
  }
  CountGathered(sources, offsets, static_cast<uint32_t>(hits));
  return IX_OK;
}

int32_t UncompressedQueryVectorT::CopyInTurn(std::span<UncompressedQueryVectorT* const> sources,
                                             std::span<const uint32_t> offsets) {
  for (size_t i = 0; i < sources.size(); ++i) {
    const int32_t status = CopyFrom(sources[i], offsets[i]);
    if (status != IX_OK) return status;
  }
  return IX_OK;
}

// Unlike GrowWindow, a refusal here does not set overBudget_: the caller falls back to copying in
// turn, where the window grows in smaller steps that may still be granted.
bool UncompressedQueryVectorT::GrowWindowTo(uint32_t count) {
  if (overflow_ || count > largest_) return false;
  if (count <= capacity_) return true;
  if (!QueryMemoryBudgetT::Charge(&charges_, uint64_t{count - capacity_} * sizeof(HitT))) {
    return false;
  }
  void* window = std::realloc(window_.get(), static_cast<size_t>(count) * sizeof(HitT));
  if (window == nullptr) return false;
  // realloc has already freed or reused the old block, so the pointer must be let go without
  // freeing it before the new one is taken.
  static_cast<void>(window_.release());
  window_.reset(static_cast<HitT*>(window));
  capacity_ = count;
  return true;
}

int32_t UncompressedQueryVectorT::CopyShiftedTo(HitT* slots, uint32_t recordOffset) {
  const int32_t status = Rewind();
  if (status < 0 || total_ == 0) return status;
  // slots is captured by reference and moves on after each window, so the next one lands right
  // behind it. Whole hits can be copied because their score and padding were cleared when they
  // were appended.
  return ForEachWindow([&](std::span<const HitT> hits) {
    std::memcpy(slots, hits.data(), hits.size_bytes());
    for (HitT& slot : std::span<HitT>(slots, hits.size())) {
      if (slot.record > UINT32_MAX - recordOffset) return IX_ERR_COMPRESSION;
      slot.record += recordOffset;
    }
    slots += hits.size();
    return IX_OK;
  });
}

// Sources that continue one another add their counts, as CopyWindows adds them; otherwise
// every hit is counted again from the first, as appending them one by one counts them.
void UncompressedQueryVectorT::CountGathered(std::span<UncompressedQueryVectorT* const> sources,
                                             std::span<const uint32_t> offsets,
                                             uint32_t count) {
  // The workers wrote straight into the slots, so the totals are set here; windowBase_ is still 0,
  // as the vector was empty.
  windowIndex_ = count;
  total_ = count;
  entries_ = count;
  dirty_ = count > 0;
  uint32_t first = 0;
  bool continued = true;
  for (size_t i = 0; continued && i < sources.size(); ++i) {
    const UncompressedQueryVectorT& source = *sources[i];
    if (source.total_ == 0) continue;
    // The hit in the window is shifted already; taking the offset off gives the source's own
    // record, which must be above 0 for the reason ContinuesWith has. If one source ends at record
    // 40, a next one starting at 5 with offset 100 continues it, as 105 > 40; with offset 0 it
    // does not.
    const uint32_t firstRecord = window_[first].record - offsets[i];
    continued = firstRecord > 0 && firstRecord + offsets[i] > lastRecord_;
    if (continued) AddCounts(source, offsets[i]);
    first += source.total_;
  }
  if (continued) return;
  // Starts from zero because sources before the break may have added their counts already. Each
  // hit is copied onto itself, just for the counting, and PutCounts gets 0 as the totals are set.
  Counts counts{};
  for (uint32_t i = 0; i < count; ++i) CopyHit(window_[i], 0, &window_[i], &counts);
  PutCounts(counts, 0);
}

// The source's first hit opens a record in both vectors, after which both count its hits
// alike, and none of its records passes 2^32 - 1 when shifted.
bool UncompressedQueryVectorT::ContinuesWith(const UncompressedQueryVectorT& source,
                                             uint32_t recordOffset) const {
  // A source's own record 0 is not above its starting lastRecord_ of 0, so the source never
  // counted it; shifted by 5 it would open record 5 here, and the sums would come out one short.
  // lastRecord_ is the source's highest record, so testing it covers all its hits.
  const uint32_t first = source.window_[0].record;
  return first > 0 && source.lastRecord_ <= UINT32_MAX - recordOffset &&
         first + recordOffset > lastRecord_;
}

void UncompressedQueryVectorT::AddCounts(const UncompressedQueryVectorT& source,
                                         uint32_t recordOffset) {
  // Records can simply be summed because the two vectors share none: 3 and 4 make 7. total_ and
  // entries_ are left out, as AppendUncounted has raised them.
  lastRecord_ = source.lastRecord_ + recordOffset;
  lastWord_ = source.lastWord_;
  records_ += source.records_;
  positions_ += source.positions_;
}

// The hits of a result vector have their score and padding cleared already: they are copied
// as they stand, and their records shifted after.
int32_t UncompressedQueryVectorT::AppendUncounted(std::span<const HitT> hits,
                                                  uint32_t recordOffset) {
  return AppendInWindowRuns(hits, [this, recordOffset](std::span<const HitT> run) {
    HitT* const first = &window_[windowIndex_];
    std::memcpy(first, run.data(), run.size_bytes());
    for (size_t i = 0; i < run.size(); ++i) first[i].record += recordOffset;
    const auto stored = static_cast<uint32_t>(run.size());
    dirty_ = dirty_ || stored > 0;
    windowIndex_ += stored;
    total_ += stored;
    entries_ += stored;
    return IX_OK;
  });
}

template <typename StoreRunOf>
int32_t UncompressedQueryVectorT::AppendInWindowRuns(std::span<const HitT> hits,
                                                     StoreRunOf store) {
  while (!hits.empty()) {
    // Room is made only while hits are waiting, so a run that just fills the window neither grows
    // nor spills it. With 160 of 170 slots used and 30 hits to come, the first run is 10 hits, the
    // window doubles to 340, and the second run is 20.
    int32_t status = windowIndex_ == capacity_ ? MakeRoom() : IX_OK;
    const size_t run = std::min<size_t>(hits.size(), capacity_ - windowIndex_);
    if (status == IX_OK) status = store(hits.first(run));
    if (status != IX_OK) return status;
    hits = hits.subspan(run);
  }
  return IX_OK;
}

int32_t UncompressedQueryVectorT::AppendShifted(std::span<const HitT> hits,
                                                uint32_t recordOffset) {
  return AppendInWindowRuns(hits, [this, recordOffset](std::span<const HitT> run) {
    return StoreRun(run, recordOffset);
  });
}

int32_t UncompressedQueryVectorT::StoreRun(std::span<const HitT> hits, uint32_t recordOffset) {
  HitT* slot = &window_[windowIndex_];
  Counts counts = TakeCounts();
  uint32_t stored = 0;
  for (const HitT& hit : hits) {
    // Compared by subtraction, as the sum itself would wrap. The hits stored before the break are
    // still counted below, so the vector stays consistent when the error is returned.
    if (hit.record > UINT32_MAX - recordOffset) break;
    CopyHit(hit, recordOffset, slot++, &counts);
    ++stored;
  }
  PutCounts(counts, stored);
  return stored == hits.size() ? IX_OK : IX_ERR_COMPRESSION;
}

int32_t UncompressedQueryVectorT::AppendRunInOrder(std::span<const HitT> hits) {
  return AppendInWindowRuns(hits, [this](std::span<const HitT> run) {
    HitT* const first = &window_[windowIndex_];
    HitT* slot = first;
    Counts counts = TakeCounts();
    // Dropped hits leave their slots free, so slot - first may be less than the run; the run is no
    // longer than the free slots, so no bounds test is needed for each hit.
    for (const HitT& hit : run) CopyInOrder(hit, &slot, &counts);
    PutCounts(counts, static_cast<uint32_t>(slot - first));
    return IX_OK;
  });
}

int32_t UncompressedQueryVectorT::AppendMerged(std::span<const HitT> a, std::span<const HitT> b,
                                               size_t* takenA, size_t* takenB) {
  // Nothing is held back by keep; duplicates go because MergeRuns appends only hits after the last
  // one counted. Of two equal hits a's is stored, and b's is then dropped.
  return MergeRuns(
      a, b, FirstByKey(), [](const HitT&, const HitT&, const HitT&, const Counts&) { return true; },
      takenA, takenB);
}

// A hit joins the result when the two runs stand in the same record, which both operands hold
// then, or when it lies in the record appended last, whose hits are still coming in.
int32_t UncompressedQueryVectorT::AppendIntersected(std::span<const HitT> a,
                                                    std::span<const HitT> b, bool interleaved,
                                                    size_t* takenA, size_t* takenB) {
  // The second test catches the tail of a shared record. With a at (5,1), (5,9) and b at (5,4),
  // (7,2), the first two hits are kept while both heads stand in record 5; (5,9) then faces record
  // 7 and is kept because 5 was appended last.
  const auto keep = [](const HitT& headA, const HitT& headB, const HitT& hit,
                       const Counts& counts) {
    return headA.record == headB.record || hit.record == counts.lastRecord;
  };
  return interleaved ? MergeRuns(a, b, FirstByKey(), keep, takenA, takenB)
                     : MergeRuns(a, b, FirstByRecord(), keep, takenA, takenB);
}

// The window is made room in only when a hit is to be appended, as Append makes it.
template <typename Fill>
int32_t UncompressedQueryVectorT::FillWindow(Fill fill) {
  for (;;) {
    // Worked out anew on each turn, as MakeRoom may move the window or restart it at slot 0. In a
    // full window slot equals end from the start, and fill must not write there.
    HitT* const first = &window_[windowIndex_];
    HitT* slot = first;
    Counts counts = TakeCounts();
    const bool full = fill(&slot, window_.get() + capacity_, &counts);
    // The counts and windowIndex_ must be back in the members before MakeRoom, and the next turn
    // takes them from there. fill keeps its place in the runs outside itself and so resumes at the
    // hit that found no slot.
    PutCounts(counts, static_cast<uint32_t>(slot - first));
    if (!full) return IX_OK;
    const int32_t status = MakeRoom();
    if (status != IX_OK) return status;
  }
}

// A hit of kept in a record that dropped stands on is passed over, and dropped moves on only
// while it stands in a record before kept's.
int32_t UncompressedQueryVectorT::AppendSubtracted(std::span<const HitT> kept,
                                                   std::span<const HitT> dropped,
                                                   size_t* takenKept, size_t* takenDropped) {
  size_t nextKept = 0;
  size_t nextDropped = 0;
  const int32_t status = FillWindow([&](HitT** slot, const HitT* end, Counts* counts) {
    while (nextKept < kept.size() && nextDropped < dropped.size()) {
      const HitT& hit = kept[nextKept];
      const uint32_t droppedRecord = dropped[nextDropped].record;
      // For kept records 3, 5, 8 and dropped records 5, 9: 3 is stored, 5 is passed over, 8 moves
      // dropped on to 9 and is then stored.
      const bool keep = hit.record < droppedRecord;
      // StoreIf writes the slot even for a hit it rejects, which the next hit overwrites, so it
      // needs a free one. In a full window the hit is only tested, and room is asked for just when
      // it would be stored.
      if (*slot == end) {
        if (keep && After(hit, *counts)) return true;
      } else {
        *slot += StoreIf(keep, hit, *slot, counts);
      }
      // Just one of the two moves in each turn, so the loop ends. On equal records it is kept, so
      // that every hit of that record is passed over while dropped stays.
      nextKept += hit.record <= droppedRecord;
      nextDropped += hit.record > droppedRecord;
    }
    return false;
  });
  *takenKept = nextKept;
  *takenDropped = nextDropped;
  return status;
}

template <typename First, typename Keep>
int32_t UncompressedQueryVectorT::MergeRuns(std::span<const HitT> a, std::span<const HitT> b,
                                            First first, Keep keep, size_t* takenA,
                                            size_t* takenB) {
  size_t nextA = 0;
  size_t nextB = 0;
  const int32_t status = FillWindow([&](HitT** slot, const HitT* end, Counts* counts) {
    while (nextA < a.size() && nextB < b.size()) {
      const HitT& headA = a[nextA];
      const HitT& headB = b[nextB];
      const bool takeA = first(headA, headB);
      const HitT& hit = takeA ? headA : headB;
      // keep sees both heads before either moves on. A hit that is not appended still counts as
      // taken.
      if (keep(headA, headB, hit, *counts) && After(hit, *counts)) {
        // Returns before either index moves, so the same pair is compared again once there is room
        // and no hit is lost.
        if (*slot == end) return true;
        CopyHit(hit, 0, (*slot)++, counts);
      }
      nextA += takeA;
      nextB += !takeA;
    }
    return false;
  });
  *takenA = nextA;
  *takenB = nextB;
  return status;
}

int32_t UncompressedQueryVectorT::NextBeyondAhead() {
  if (total_ == 0 || OnLastHit()) return IX_END_OF_VECTOR;
  if (windowIndex_ + 1 < capacity_) {
    ShowSlot(windowIndex_ + 1);
    return IX_OK;
  }
  // Only the last window may be short, hence the smaller of capacity_ and what is left.
  const uint32_t base = windowBase_ + capacity_;
  const int32_t status = LoadWindow(base, std::min(capacity_, total_ - base));
  if (status != IX_OK) return status;
  ShowSlot(0);
  return IX_OK;
}

int32_t UncompressedQueryVectorT::Previous() {
  if (windowIndex_ > 0) {
    ShowSlot(windowIndex_ - 1);
    return IX_OK;
  }
  // At the very start the cursor stays on the first hit.
  if (windowBase_ == 0) return IX_END_OF_VECTOR;
  int32_t status = dirty_ ? WriteBack() : IX_OK;
  // Every window before the last is full, so the one before is read whole and entered at its last
  // slot.
  if (status == IX_OK) status = LoadWindow(windowBase_ - capacity_, capacity_);
  if (status != IX_OK) return status;
  ShowSlot(capacity_ - 1);
  return IX_OK;
}

int32_t UncompressedQueryVectorT::SkipTo(uint32_t record, uint32_t word) {
  int32_t status;
  do {
    // Steps hit by hit through Next, which is what makes it move at least once; current_ is
    // compared only after a step that succeeded.
    status = Next();
  } while (status == IX_OK && !AtOrAfter(*current_, record, word));
  return status;
}

int32_t UncompressedQueryVectorT::Rewind() {
  if (total_ == 0) return IX_OK;
  // With more hits than the window holds, the first one has to come from the file. The hits
  // appended last must be written out before that, as LoadWindow overwrites them.
  if (total_ > capacity_) {
    int32_t status = dirty_ ? WriteBack() : IX_OK;
    if (status == IX_OK) status = LoadWindow(0, capacity_);
    if (status != IX_OK) return status;
  }
  ShowSlot(0);
  return IX_OK;
}

int32_t UncompressedQueryVectorT::PreviousRecord() {
  const uint32_t record = current_->record;
  int32_t status;
  do {
    // With records 3, 3, 7, 7 and the cursor on the last hit, this steps back to the second 3.
    status = Previous();
  } while (status == IX_OK && current_->record == record);
  return status;
}

bool UncompressedQueryVectorT::GrowWindow() {
  if (overflow_ || capacity_ == largest_) return false;
  // Comparing with half the largest keeps the doubling from passing it or wrapping. At the default
  // size the window goes 170, 340 and so on to 2785280, then to 2796202 instead of twice as much.
  const uint32_t grown = capacity_ > largest_ / 2 ? largest_ : capacity_ * 2;
  if (!QueryMemoryBudgetT::Charge(&charges_, uint64_t{grown - capacity_} * sizeof(HitT))) {
    // Tells MakeRoom to fail rather than spill.
    overBudget_ = true;
    return false;
  }
  void* window = std::realloc(window_.get(), static_cast<size_t>(grown) * sizeof(HitT));
  // A failed realloc leaves the old block and its hits valid. overBudget_ stays unset, so MakeRoom
  // spills the window as it stands.
  if (window == nullptr) return false;
  static_cast<void>(window_.release());
  window_.reset(static_cast<HitT*>(window));
  capacity_ = grown;
  return true;
}

int32_t UncompressedQueryVectorT::SpillWindow() {
  if (!overflow_) {
    std::unique_ptr<FileClassT> file(new (std::nothrow) FileClassT(nullptr));
    if (!file) return IX_ERR_MEMORY;
    if (!file->Open(FileClassT::kCreate)) return IX_ERR_OPEN;
    // Set only once the file is open, as a non-null overflow_ is what stops the window from
    // growing.
    overflow_ = std::move(file);
  }
  if (!overflow_->Write(window_.get(), capacity_ * sizeof(HitT))) return IX_ERR_WRITE;
  windowIndex_ = 0;
  // The window's next hit has this ordinal. While appending goes on nothing seeks, so each spill
  // lands right behind the one before.
  windowBase_ += capacity_;
  return IX_OK;
}

int32_t UncompressedQueryVectorT::WriteBack() {
  // windowIndex_ must still be the number of hits appended to this window, so this has to run
  // before ShowSlot turns it into a cursor.
  if (!overflow_->Seek(windowBase_ * sizeof(HitT))) return IX_ERR_SEEK;
  if (!overflow_->Write(window_.get(), windowIndex_ * sizeof(HitT))) return IX_ERR_WRITE;
  dirty_ = false;
  return IX_OK;
}

// Replaces the window's hits but not windowIndex_ or current_; callers put the cursor right with
// ShowSlot. windowBase_ changes only after a successful read.
int32_t UncompressedQueryVectorT::LoadWindow(uint32_t base, uint32_t count) {
  if (!overflow_->Seek(base * sizeof(HitT))) return IX_ERR_SEEK;
  if (!overflow_->Read(window_.get(), count * sizeof(HitT))) return IX_ERR_READ;
  windowBase_ = base;
  return IX_OK;
}

bool UncompressedQueryVectorT::OnLastHit() const {
  // Summed in 64 bits so that it cannot wrap. With 400 hits, base 340 and slot 59 the sum is 400,
  // the last hit.
  return static_cast<uint64_t>(windowBase_) + windowIndex_ + 1 >= total_;
}

void UncompressedQueryVectorT::ShowSlot(uint32_t slot) {
  windowIndex_ = slot;
  // Points into the window itself, so loading another window changes what it shows until this runs
  // again.
  current_ = &window_[slot];
}

}  // namespace tessel
