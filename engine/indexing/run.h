// RunT: reads one sorted run of a run store during a merge step, entry by entry, through a
// slice of the caller's session buffers: 256 bytes of key buffer followed by its data buffer.
// It reads with positioned reads from a store's data file and writes the entries it wins to
// the destination store. Created by MergeT for one merge step; owns nothing (the slice, the
// file and the store belong to the merge).
#pragma once

#include <cstdint>

#include "indexing/run_store.h"

namespace tessel {

class FileClassT;

class RunT {
 public:
  static constexpr uint32_t kKeyBufferBytes = 256;

  // REQUIRES: sliceBytes > kKeyBufferBytes; the slice outlives the reader.
  RunT(uint8_t* slice, uint32_t sliceBytes);

  void Attach(FileClassT* source, MFileT* destination);
  // Limits the entries read to keys from `from` on and before `before` (either null for no
  // limit); the keys (length byte and bytes) outlive the reader. Takes effect at SetRange.
  void LimitKeys(const uint8_t* from, const uint8_t* before);
  // Positions the reader on the run at start with length bytes of the source file and
  // reads its first entry. ordinal is the run's place in its merge pass, which decides ties.
  // Answers as NextEntry.
  int SetRange(uint32_t start, uint32_t length, uint32_t ordinal);
  // Reads the next entry's key and header: 1, -1 when the run is exhausted, 0 when the run
  // cannot be read or ends inside an entry.
  int NextEntry();

  // Writes the key and the merged header to the destination; 1/0.
  int WriteMergedKey();
  // Copies the current entry's postings to the destination; 1/0.
  int CopyPostings();
  // Passes over the current entry's postings; 1/0.
  int SkipPostings();

  // The current entry's key (length byte and bytes) and header.
  const uint8_t* Key() const { return key_; }
  const RunEntryHeader& Header() const { return header_; }

  // Tournament order: the smaller key wins. On equal keys the run of smaller ordinal wins and
  // its merged header absorbs the other's counts, so that the winner's header covers every
  // run whose current entry has its key.
  bool WinsOver(RunT& other);
  // Runs whose current entries are combined in the merged header (1 when none is absorbed).
  uint32_t CombinedRuns() const { return combinedRuns_; }

 private:
  int Refill();
  // Copies n bytes of the run, refilling the data buffer as needed; 0 past the run's end.
  int Take(uint8_t* dest, uint32_t n);
  int ReadEntry();
  void Absorb(const RunT& other);

  uint8_t* key_;
  uint64_t prefix_ = 0;  // KeyPrefix of the current key: most comparisons end there
  uint8_t* data_;
  uint32_t capacity_;
  uint32_t next_ = 0;  // index of the next unread byte of the data buffer
  uint32_t end_ = 0;   // bytes loaded into the data buffer
  FileClassT* source_ = nullptr;
  MFileT* destination_ = nullptr;
  uint32_t start_ = 0;
  uint32_t length_ = 0;
  uint32_t loaded_ = 0;    // bytes of the run read from the file
  uint32_t consumed_ = 0;  // bytes of the run taken out of the data buffer
  uint32_t ordinal_ = 0;
  const uint8_t* from_ = nullptr;
  const uint8_t* before_ = nullptr;
  bool skipping_ = false;  // entries before from_ may still come
  RunEntryHeader header_;
  RunEntryHeader merged_;
  uint32_t combinedRuns_ = 1;
};

}  // namespace tessel
