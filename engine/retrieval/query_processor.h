// QueryProcessorT: combines up to 128 query vectors into a new result vector: union,
// conjunction of all operands or of all but k of them, difference, proximity and phrase. A
// tournament tree over the operands presents the one whose current hit comes first, so every
// operation is a single forward merge; OR of two operands, AND of two without slack and NOT of
// two term vectors merge them in loops of their own instead, and a phrase probes its other
// operands at the positions its rarest one's hits need, with the same results; the longer of
// two long word lists is read ahead on a thread of its own (ReadAheadVectorT), as a phrase
// reads its rarest operand. The query evaluator keeps one per query and runs it once per
// batch of at most 64 operands; the vector exports make one for their two vectors.
//
// The processor never owns its operands: an operation reads them from their current hits on,
// leaves them where it stopped and destroys none; they belong to whoever added them. Every
// result is ascending in (record, word) and holds no hit twice; where two operands hold the
// same position, the result keeps the copy of the operand that delivered it first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "retrieval/hit.h"

namespace tessel {

class QueryVectorBaseT;
class ReadAheadVectorT;
class UncompressedQueryVectorT;

class QueryProcessorT {
 public:
  static constexpr uint32_t kMaxOperands = 128;
  // A batch is evaluated once it holds this many operands.
  static constexpr uint32_t kBatchOperands = 64;

  // Answers of AddOperand.
  static constexpr int kRefused = 0;
  static constexpr int kAdded = 1;
  static constexpr int kBatchFull = 100;

  // Operator codes of the query parser that have an operation. The caret (94) and the range
  // (45) reach the evaluator too but have none.
  static constexpr uint32_t kAndOperator = 38;        // &, all but k operands
  static constexpr uint32_t kCombineOperator = 114;   // terms side by side, all but k
  static constexpr uint32_t kOrOperator = 124;        // |
  static constexpr uint32_t kNotOperator = 33;        // !
  static constexpr uint32_t kPhraseOperator = 34;     // a quoted phrase
  static constexpr uint32_t kProximityOperator = 119; // w, within d words
  static constexpr uint32_t kSingleOperator = 67;     // C, one operand as it is

  // Whether the operation of the code moves its operands with skips over hits; an OR and a
  // single operand step through theirs hit by hit from first to last.
  static bool Skips(uint32_t operatorCode) {
    return operatorCode != kOrOperator && operatorCode != kSingleOperator;
  }

  // An empty processor, ready for operands.
  QueryProcessorT();

  QueryProcessorT(const QueryProcessorT&) = delete;
  QueryProcessorT& operator=(const QueryProcessorT&) = delete;

  // Forgets every operand; the vectors are not touched.
  void Reset();
  // Makes vector the next operand, numbered from 0 in the order of the adds. kRefused when
  // 128 are present (nothing is stored). kBatchFull when this add made 64: the operand is
  // stored and *status becomes 4 (IX_FULL), so that the caller evaluates before adding more.
  // Otherwise kAdded, and *status is left as it was. REQUIRES: vector != nullptr.
  int AddOperand(QueryVectorBaseT* vector, int32_t* status);

  // The operations. Each returns a new result vector with the standard window and *status 0,
  // or null with a negative *status: -1 when the result cannot be allocated, else the first
  // error of an operand's cursor or of appending. Each leaves the processor empty. An operand
  // standing on record 0 has never held a hit and matches nothing.
  //
  // Every hit of every operand, once.
  std::unique_ptr<UncompressedQueryVectorT> Or(int32_t* status);
  // For every record in which at least (operands - slack) operands have hits, the hits of all
  // operands in that record.
  std::unique_ptr<UncompressedQueryVectorT> And(uint32_t slack, int32_t* status);
  // The hits of operand 0 in records where operand 1 has none; without operand 1, all of
  // operand 0. The result is rewound.
  std::unique_ptr<UncompressedQueryVectorT> Not(int32_t* status);
  // Word-level lists: merges operands 0 and 1, always advancing the one that stands first
  // (operand 1 when both stand at the same position), and delivers every hit that was met
  // within distance words of the other operand's hit in the same record. Stops as soon as
  // either operand ends.
  std::unique_ptr<UncompressedQueryVectorT> Proximity(uint32_t distance, int32_t* status);
  // Word-level lists: the hits of every occurrence of the operands at consecutive positions of
  // one record, in operand order.
  std::unique_ptr<UncompressedQueryVectorT> Phrase(int32_t* status);
  // The operand whose hit comes first, copied whole from its first hit.
  std::unique_ptr<UncompressedQueryVectorT> Single(int32_t* status);

  // The operation of a parser operator over the operands added, with parameter as the slack
  // k or the distance d. Phrase and proximity take their word-level meaning in WORD_MODE
  // segments and become AND (k = parameter, resp. k = 0) in the others. A code without an
  // operation gives null with *status 0 and leaves the processor empty.
  std::unique_ptr<UncompressedQueryVectorT> Apply(uint32_t operatorCode, uint32_t parameter,
                                                  uint32_t indexMode, int32_t* status);

 private:
  // A node of the tournament: the vector that wins its subtree, that vector's operand number,
  // its current hit as record and word in one number (so that the order of hits is the order
  // of these numbers), and how many operands of the subtree stand in the winner's current
  // record. Null when the subtree holds no operand.
  struct Node {
    QueryVectorBaseT* vector = nullptr;
    uint32_t operand = 0;
    uint32_t matches = 0;
    uint64_t position = 0;
  };
  static Node LeafOf(QueryVectorBaseT* vector, uint32_t operand);
  // Node 1 is the root, node i has children 2i and 2i + 1, operand n sits in leaf leaf_ + n.
  static constexpr uint32_t kRoot = 1;

  // Runs fill(result) on a new result vector; the shared frame of every operation.
  template <typename Fill>
  std::unique_ptr<UncompressedQueryVectorT> Produce(Fill fill, int32_t* status);

  int32_t FillOr(UncompressedQueryVectorT* result);
  int32_t FillAnd(uint32_t slack, UncompressedQueryVectorT* result);
  // Appends the hits in record of the operands that stand there and moves them past it.
  int32_t DeliverRecord(uint32_t record, UncompressedQueryVectorT* result);
  int32_t FillNot(UncompressedQueryVectorT* result);
  int32_t Subtract(QueryVectorBaseT* kept, QueryVectorBaseT* dropped,
                   UncompressedQueryVectorT* result);
  int32_t FillProximity(uint32_t distance, UncompressedQueryVectorT* result);
  int32_t FillPhrase(UncompressedQueryVectorT* result);
  // The operand numbers, rarest first.
  using PhraseOrder = std::array<uint32_t, kMaxOperands>;
  // FillPhrase of operands that are all different vectors: the rarest operand's hits a batch
  // at a time, each the candidate for an occurrence, the others probed where it needs them.
  int32_t FillPhraseByProbes(const PhraseOrder& order, UncompressedQueryVectorT* result);
  // The candidates of the next batch: the next hits of vector, the rarest operand (number
  // rarest) or its read-ahead vector, at which an occurrence can stand, copied into hits, with
  // where each occurrence would begin in starts. *last when the rarest operand ran out.
  int32_t GatherPhraseCandidates(QueryVectorBaseT* vector, uint32_t rarest, HitT* hits,
                                 uint32_t* starts, uint32_t* candidates, bool* last);
  // A read-ahead vector of the rarest operand where that pays, or null.
  std::unique_ptr<ReadAheadVectorT> ReadAheadRarest(uint32_t rarest) const;
  // FillPhrase of any operands: candidate starts are aligned one after another.
  int32_t FillPhraseByAlignment(const PhraseOrder& order, UncompressedQueryVectorT* result);
  // Whether every operand is a vector of its own.
  bool DistinctOperands() const;
  // Candidates of one batch of FillPhraseByProbes.
  static constexpr uint32_t kPhraseBatch = 64;
  // Where an occurrence of a phrase may begin.
  struct PhraseStart {
    uint32_t record;
    uint32_t word;
  };
  // Moves the operands, in the given order, onto the positions an occurrence at *start needs,
  // operand n on the word n after it. *aligned when all of them stand there; otherwise *start
  // becomes the earliest position beyond it at which an occurrence can begin. 0, 1 when an
  // operand ran out, or an error.
  int32_t AlignPhrase(const PhraseOrder& order, PhraseStart* start, bool* aligned);
  // *start = (record, word), or the first word of the next record when word is 0 (past the
  // record's last word); false when no record is left.
  static bool NextPhraseStart(uint32_t record, uint32_t word, PhraseStart* start);
  int32_t FillSingle(UncompressedQueryVectorT* result);

  // Operand n as it was added, or null.
  QueryVectorBaseT* Operand(uint32_t n) const;
  QueryVectorBaseT* Winner() const { return nodes_[kRoot].vector; }
  // Places the operands in the leaves of the smallest tree that holds them all and decides
  // every node.
  void Build();
  // Recomputes node from its children.
  void Decide(uint32_t node);
  // Recomputes the nodes above leaf.
  void ReplayFrom(uint32_t leaf);
  void RemoveWinner();
  // Puts the winner back in its place after a cursor move that answered moved, or takes it
  // out of the tree when it reported its end; passes moved on.
  int32_t Settle(int32_t moved);

  std::array<QueryVectorBaseT*, kMaxOperands> operands_;
  std::array<Node, 2 * kMaxOperands> nodes_;
  // The first leaf of the tree Build made: the number of operands rounded up to a power of 2.
  uint32_t leaf_ = 1;
  uint32_t added_ = 0;
  // Operands still in the tree.
  uint32_t live_ = 0;
};

}  // namespace tessel
