// QueryVectorBaseT: an ordered sequence of hits in ascending (record, word) order, read with a
// cursor: every operand and every result of query evaluation. Term vectors
// (CompressedQueryVectorT) step through one term's posting list; result vectors
// (UncompressedQueryVectorT) hold appended hits and are what callers of the engine receive.
//
// Cursor operations answer 0 when the cursor is on a hit, 1 when there is no further hit in
// that direction (the cursor stays where it was), or a negative status. Whoever holds the
// pointer owns the vector.
//
// A vector may hold hits after the current one ready in memory (a term vector's decoded
// block): Next steps onto them inline, and only a vector without one ready is called.
#pragma once

#include <cstdint>
#include <span>

#include "retrieval/hit.h"

namespace tessel {

class QueryVectorBaseT {
 public:
  enum class Kind : uint32_t { kTerm = 102, kResult = 103 };

  virtual ~QueryVectorBaseT();

  QueryVectorBaseT(const QueryVectorBaseT&) = delete;
  QueryVectorBaseT& operator=(const QueryVectorBaseT&) = delete;

  // Moves to the next hit.
  int32_t Next() {
    if (ahead_ == aheadEnd_) return NextBeyondAhead();
    current_ = ahead_++;
    return 0;
  }
  // Moves to the first hit at or after (record, word) in record-then-word order.
  virtual int32_t SkipTo(uint32_t record, uint32_t word) = 0;
  // Puts the cursor back on the first hit, where the kind of vector allows it.
  virtual int32_t Rewind() = 0;
  // Moves to the first hit at or after (record, word), where stepping with Next would have
  // stopped, but passing over what SkipTo can pass over; at the end 1, on the last hit. The
  // hits ahead are looked at first, inline. REQUIRES: the current hit lies before (record,
  // word).
  int32_t StepTo(uint32_t record, uint32_t word) {
    while (ahead_ != aheadEnd_) {
      current_ = ahead_++;
      if (AtOrAfter(*current_, record, word)) return 0;
    }
    return StepBeyondAhead(record, word);
  }
  // Moves to the first hit of the next record; at the end 1, on the last hit.
  int32_t NextRecord();

  // Says that from now on the vector is only stepped through in order, never skipped: a term
  // vector stops noting its list's groups into a group table, which only skips read.
  virtual void WalkInOrder() {}

  using Target = HitPositionT;
  // For each of the count targets, ascending: moves as StepTo would onto the first hit at or
  // after it (not at all when the current hit is there already) and copies that hit into
  // found[i] when it stands on the target, else sets found[i].record to 0. 0; 1 when the vector
  // ran out before a target, which and every target after it are not found (the cursor stays
  // on its last hit); or a negative status. REQUIRES: targets ascend.
  virtual int32_t Probe(const Target* targets, uint32_t count, HitT* found);

  Kind kind() const { return kind_; }
  // Record 0 and word 0 before the cursor reaches a hit.
  const HitT& Current() const { return *current_; }
  // Term vectors: entries of the posting list; result vectors: hits appended. 0 means empty.
  uint32_t Entries() const { return entries_; }
  // Records that contain the term, or distinct records appended.
  uint32_t Records() const { return records_; }
  // The hits after the current one that Next will step onto without a call, in order.
  std::span<const HitT> Ahead() const { return {ahead_, aheadEnd_}; }
  // Puts the cursor on the last of the hits Ahead shows. REQUIRES: Ahead() is not empty.
  void PassAhead() {
    current_ = aheadEnd_ - 1;
    ahead_ = aheadEnd_;
  }
  // The current hit followed by the hits ahead of it, which lie right after it in memory.
  std::span<const HitT> Run() const {
    return {current_, ahead_ == aheadEnd_ ? current_ + 1 : aheadEnd_};
  }
  // Moves the cursor past the first n hits of Run, as n calls of Next would: 0, 1 when the
  // vector ran out (on its last hit), or a negative status. REQUIRES: n <= Run().size().
  int32_t Advance(size_t n) {
    if (n == 0) return 0;
    const std::span<const HitT> run = Run();
    if (n == run.size()) {
      if (n > 1) PassAhead();
      return Next();
    }
    current_ += n;
    ahead_ = current_ + 1;
    return 0;
  }

 protected:
  explicit QueryVectorBaseT(Kind kind);

  // Next when no hit is ready ahead of the cursor.
  virtual int32_t NextBeyondAhead() = 0;
  // StepTo once no hit is ready ahead of the cursor.
  int32_t StepBeyondAhead(uint32_t record, uint32_t word);
  // Probe of the targets from start on, one target at a time.
  int32_t ProbeEach(const Target* targets, uint32_t start, uint32_t count, HitT* found);
  // found[i], the current hit standing at or after target.
  void Answer(const Target& target, HitT* found) const {
    const bool on = current_->record == target.record && current_->word == target.word;
    if (on) {
      *found = *current_;
    } else {
      found->record = 0;
    }
  }

  // The hit the cursor shows before it reaches a hit; term vectors decode into it.
  HitT hit_;
  const HitT* current_ = &hit_;
  // The hits ready after the current one: [ahead_, aheadEnd_). While there are any, the
  // current hit is the one just before them. ahead_ does not lie next to current_: a step
  // would store the two as one 16-byte pair, and the next step's load of ahead_ from the
  // upper half of that store waits until it has reached the cache.
  const HitT* aheadEnd_ = nullptr;
  const HitT* ahead_ = nullptr;
  uint32_t entries_ = 0;
  uint32_t records_ = 0;

 private:
  const Kind kind_;
};

}  // namespace tessel
