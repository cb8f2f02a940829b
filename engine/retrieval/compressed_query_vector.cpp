/*
 * Walks a term's hits through a block that the decoder fills ahead of the cursor. Moves use up the
 * decoded hits first and turn to the decoder only after the last of them. blockEnd_ keeps what the
 * decoder said after those hits, so an end or a failure is reported once they have been passed.
 * current_ points either into block_ or at hit_, and the current hit is copied to hit_ before the
 * decoder writes to the block again.
 */
#include "retrieval/compressed_query_vector.h"

#include <algorithm>
#include <new>

#include "tessel32.h"

namespace tessel {

std::unique_ptr<CompressedQueryVectorT> CompressedQueryVectorT::Create(
    FileClassT* indexFile, const TermInfoT& info, int32_t* status, WordGroupTableT* groupTable) {
  std::unique_ptr<CompressedQueryVectorT> vector(new (std::nothrow) CompressedQueryVectorT());
  if (!vector) {
    *status = IX_ERR_MEMORY;
    return nullptr;
  }
  *status = vector->Initialise(indexFile, info, groupTable);
  if (*status == IX_OK) {
    // Puts the cursor on the first entry, since SkipTo() and Probe() look at *current_ before they
    // move. Only a negative answer makes the creation fail.
    const int32_t first = vector->Next();
    *status = first < 0 ? first : IX_OK;
  }
  if (*status != IX_OK) vector.reset();
  return vector;
}

CompressedQueryVectorT::CompressedQueryVectorT() : QueryVectorBaseT(Kind::kTerm) {}

int32_t CompressedQueryVectorT::Initialise(FileClassT* indexFile, const TermInfoT& info,
                                           WordGroupTableT* groupTable) {
  info_ = info;
  entries_ = info.entries;
  records_ = info.records;
  if (!decompressor_.InitFromTerm(indexFile, info)) return IX_ERR_GENERAL;
  decompressor_.UseGroupTable(groupTable);
  wanted_ = decompressor_.GroupSize();
  return IX_OK;
}

int32_t CompressedQueryVectorT::NextBeyondAhead() {
  if (records_ == 0) return IX_END_OF_VECTOR;
  // The decoder has already stopped, so its answer is repeated without calling it again.
  if (blockEnd_ != IndexDecompressorT::kDecoded) return CursorStatus(blockEnd_);
  Refill(wanted_);
  // Sequential reading doubles the block from one group up to kBlockHits; a skip or probe that
  // goes to the decoder sets it back to one group.
  wanted_ = std::min(2 * wanted_, kBlockHits);
  if (!HitsAhead()) return CursorStatus(blockEnd_);
  Take();
  return IX_OK;
}

// The decoder's answers are kept as it gave them, entry by entry: a list on its last entry
// answers its end; word lists stay on a hit at or after the target; otherwise the cursor moves
// at least once and, when no entry reaches the target, stays on the last entry with 0.
int32_t CompressedQueryVectorT::SkipTo(uint32_t record, uint32_t word) {
  if (records_ == 0 || AtEnd()) return records_ == 0 ? IX_END_OF_VECTOR : CursorStatus(blockEnd_);
  const bool wordLevel = info_.mode == WORD_MODE;
  if (wordLevel && AtOrAfter(*current_, record, word)) return IX_OK;
  const auto reaches = [&](const HitT& hit) {
    return wordLevel ? AtOrAfter(hit, record, word) : hit.record >= record;
  };
  while (HitsAhead()) {
    Take();
    if (reaches(*current_)) return IX_OK;
  }
  // The list ended inside the block. IX_OK then means only that the cursor is on the last entry,
  // so a caller must compare the hit with its target.
  if (blockEnd_ != IndexDecompressorT::kDecoded) {
    return blockEnd_ == IndexDecompressorT::kExhausted ? IX_OK : blockEnd_;
  }
  // The decoder continues from this hit and may overwrite the block it lies in.
  hit_ = *current_;
  current_ = &hit_;
  if (wordLevel) {
    const int32_t status = SkipToGroup(record, word);
    if (status != kNoGroup) return status;
  }
  const int32_t skipped = decompressor_.SkipTo(&hit_, record, word);
  SetAhead(0);
  wanted_ = decompressor_.GroupSize();
  // The skip landed on the list's last entry: this call still succeeds, and the recorded end
  // answers the next move.
  if (skipped == IndexDecompressorT::kDecoded && decompressor_.Exhausted()) {
    blockEnd_ = IndexDecompressorT::kExhausted;
  } else if (skipped != IndexDecompressorT::kDecoded) {
    blockEnd_ = skipped;
  }
  return CursorStatus(skipped);
}

// The group is decoded into the block, and the cursor steps through it to the target, which
// its last hit reaches unless a failure cut it short or it ends the list.
int32_t CompressedQueryVectorT::SkipToGroup(uint32_t record, uint32_t word) {
  uint32_t count = 0;
  const int32_t status = decompressor_.SkipToWordGroup(&hit_, record, word, block_.data(), &count);
  // No group was decoded and nothing failed: SkipTo() goes on with the decoder's own skip from
  // hit_.
  if (count == 0 && status == IndexDecompressorT::kDecoded) return kNoGroup;
  SetAhead(count);
  wanted_ = decompressor_.GroupSize();
  // Set before stepping, because hits after the target stay ahead and this status applies once
  // they are used up.
  blockEnd_ = status;
  while (HitsAhead()) {
    Take();
    if (AtOrAfter(*current_, record, word)) return IX_OK;
  }
  return status == IndexDecompressorT::kExhausted ? IX_OK : status;
}

// Settles each target from the cheapest source that reaches it: the hits already decoded, then
// whole groups, then a single step through ProbeEach(). Each round that goes on settles at least
// one target, so the loop ends. The cursor moves only forward, so targets must come in ascending
// order.
int32_t CompressedQueryVectorT::Probe(const Target* targets, uint32_t count, HitT* found) {
  if (info_.mode != WORD_MODE) return QueryVectorBaseT::Probe(targets, count, found);
  uint32_t i = 0;
  while (i < count) {
    const Target& target = targets[i];
    while (HitsAhead() && !AtOrAfter(*current_, target.record, target.word)) Take();
    if (AtOrAfter(*current_, target.record, target.word)) {
      // The cursor stays put, so one hit can settle several targets: a hit in record 9 settles
      // targets in records 5 and 7.
      Answer(target, found + i);
      ++i;
      continue;
    }
    uint32_t answered = 0;
    if (blockEnd_ == IndexDecompressorT::kDecoded) {
      const int32_t status = ProbeGroups(targets + i, count - i, found + i, &answered);
      if (status < 0) return status;
    }
    if (answered > 0) {
      i += answered;
      continue;
    }
    // The decoder takes this target code by code, or says that the list ends before it.
    const int32_t status = ProbeEach(targets, i, i + 1, found);
    if (status != IX_OK) {
      // The targets after this one get record 0, so that found holds no stale hits for them.
      for (uint32_t rest = i + 1; rest < count; ++rest) found[rest].record = 0;
      return status;
    }
    ++i;
  }
  return IX_OK;
}

int32_t CompressedQueryVectorT::ProbeGroups(const Target* targets, uint32_t count, HitT* found,
                                            uint32_t* answered) {
  // The block serves as the decoder's output below, so the current hit has to leave it first, and
  // the hits ahead are given up.
  hit_ = *current_;
  current_ = &hit_;
  SetAhead(0);
  IndexDecompressorT::WordProbe probe;
  const int32_t status =
      decompressor_.ProbeWordGroups(targets, count, found, &hit_, block_.data(), &probe);
  *answered = probe.answered;
  if (status < 0) {
    // Kept so that later moves report the failure instead of decoding on.
    blockEnd_ = status;
    return status;
  }
  wanted_ = decompressor_.GroupSize();
  if (decompressor_.Exhausted()) blockEnd_ = IndexDecompressorT::kExhausted;
  // The block holds a group that the cursor stands in. With at 3 and end 10, the current hit is
  // entry 3 and entries 4 to 9 are ahead. With end 0, the cursor stays on hit_.
  if (probe.end > 0) {
    current_ = block_.data() + probe.at;
    ahead_ = current_ + 1;
    aheadEnd_ = block_.data() + probe.end;
  }
  return IX_OK;
}

void CompressedQueryVectorT::Refill(uint32_t wanted) {
  // If the decoder delivers nothing, the cursor still has its last hit here.
  hit_ = *current_;
  current_ = &hit_;
  uint32_t count = 0;
  blockEnd_ = decompressor_.NextEntries(block_.data(), wanted, &count);
  SetAhead(count);
}

int32_t CompressedQueryVectorT::Rewind() { return IX_OK; }

// Translates the decoder's two ordinary answers; other values are failure codes and pass through
// unchanged.
int32_t CompressedQueryVectorT::CursorStatus(int32_t decoded) {
  if (decoded == IndexDecompressorT::kDecoded) return IX_OK;
  if (decoded == IndexDecompressorT::kExhausted) return IX_END_OF_VECTOR;
  return decoded;
}

}  // namespace tessel
