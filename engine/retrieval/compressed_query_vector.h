// CompressedQueryVectorT: a term vector, which reads one term's posting list of one segment
// straight from its coded form, forward only, through the IndexDecompressorT it owns (and with
// it the view of the index file a list in the posting area is read through). Segment readers
// make one per term of a query; it cannot be rewound, a new one is made instead.
//
// Entries are decoded a block at a time and the cursor steps through the block (the hits ahead
// of it, which Next takes inline). A block holds one group of the list at first and after a
// skip and doubles, as the cursor keeps stepping, up to kBlockHits, so that a vector that is
// skipped through decodes little beyond where it lands; after a probe it holds the group the
// probe decoded last, in the room of the block's first or second group.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "retrieval/index_decompressor.h"
#include "retrieval/query_vector_base.h"
#include "retrieval/term_info.h"

namespace tessel {

class FileClassT;
class WordGroupTableT;

class CompressedQueryVectorT final : public QueryVectorBaseT {
 public:
  // A vector over the list info describes, read from indexFile, on its first hit (a term with
  // no records stays on record 0). Null with status -1 when memory cannot be obtained, -37
  // when the list cannot be attached, or the decoder's status (-3, -35) when the first hit
  // cannot be decoded; status 0 otherwise. A word list in the posting area notes its groups
  // into groupTable and skips with it, when one is given (see IndexDecompressorT).
  static std::unique_ptr<CompressedQueryVectorT> Create(FileClassT* indexFile,
                                                        const TermInfoT& info, int32_t* status,
                                                        WordGroupTableT* groupTable = nullptr);

  // Record lists move on by at least one entry and, when no entry reaches the target record,
  // stop on the last entry with 0; word lists stay on a current hit at or after the target.
  int32_t SkipTo(uint32_t record, uint32_t word) override;
  // 0 and nothing else: the list is read once.
  int32_t Rewind() override;
  // Word lists answer the targets beyond the block through IndexDecompressorT::ProbeWordGroups
  // while it can, and each other one as Probe does.
  int32_t Probe(const Target* targets, uint32_t count, HitT* found) override;
  void WalkInOrder() override { decompressor_.UseGroupTable(nullptr); }

  const TermInfoT& TermInfo() const { return info_; }

 private:
  CompressedQueryVectorT();

  int32_t NextBeyondAhead() override;

  // Four record groups, fifteen word groups.
  static constexpr uint32_t kBlockHits = 60;

  // Takes the counts of info and attaches the decoder to its list: 0, or -37.
  int32_t Initialise(FileClassT* indexFile, const TermInfoT& info, WordGroupTableT* groupTable);
  // The cursor status of a decoder result.
  static int32_t CursorStatus(int32_t decoded);
  // Whether the cursor stands on the list's last entry or the list failed.
  bool AtEnd() const { return !HitsAhead() && blockEnd_ != IndexDecompressorT::kDecoded; }
  bool HitsAhead() const { return ahead_ != aheadEnd_; }
  // Puts the cursor on the next decoded entry of the block. REQUIRES: HitsAhead().
  void Take() { current_ = ahead_++; }
  // The block's first count entries are the hits ahead of the cursor.
  void SetAhead(uint32_t count) {
    ahead_ = block_.data();
    aheadEnd_ = block_.data() + count;
  }
  // Decodes the next block; the current hit is kept in hit_ meanwhile.
  void Refill(uint32_t wanted);
  // Word lists: SkipTo beyond the block through IndexDecompressorT::SkipToWordGroup, the
  // current hit kept in hit_. The cursor status, or kNoGroup when no full group was decoded
  // and the decoder's SkipTo is to take the cursor on from hit_.
  int32_t SkipToGroup(uint32_t record, uint32_t word);
  static constexpr int32_t kNoGroup = 2;
  // Probe of targets beyond the block through the decoder: the targets answered in *answered
  // (0 when the decoder could not go on), or a failure.
  int32_t ProbeGroups(const Target* targets, uint32_t count, HitT* found, uint32_t* answered);

  TermInfoT info_;
  IndexDecompressorT decompressor_;
  std::array<HitT, kBlockHits> block_;
  // The size of the next block.
  uint32_t wanted_ = 0;
  // What the decoder said after the block's last entry: kDecoded when more may follow.
  int32_t blockEnd_ = IndexDecompressorT::kDecoded;
};

}  // namespace tessel
