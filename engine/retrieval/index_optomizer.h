// IndexOptomizerT: merges consecutive segments of an index into one segment. It reads them
// from the source, a temporary copy of the segments that the index manager makes, with one
// IndexReaderT per segment; walks their dictionaries together in key order through a heap of
// readers; re-encodes the lists of each key as one list whose records are numbered across the
// merged segments (segment k's records follow the records of the segments before it);
// rebuilds the record table from the segments' tables, keeping each record's exact norm from
// the norm blocks; and writes the merged segment, marked in its header as the optimiser's,
// into a temporary output file.
//
// Created by the index manager for one optimisation: construct, Open, Merge, then the manager
// copies OutputFile into the index. As an IndexCompressorT it writes terms, record table and
// segment the way an indexing session does. Owns its readers, their decompressors and its
// temporary files (norm block, output); the readers are released once the output is written,
// so that the source can go; the source stays the manager's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "indexing/index_compressor.h"
#include "retrieval/reader_heap.h"
#include "storage/temporary_file.h"

namespace tessel {

class FileClassT;

class IndexOptomizerT : public IndexCompressorT {
 public:
  // The source holds mergeCount segments one after another from firstOffset on.
  IndexOptomizerT(FileClassT* source, uint32_t firstOffset, uint32_t mergeCount);
  ~IndexOptomizerT();
  IndexOptomizerT(const IndexOptomizerT&) = delete;
  IndexOptomizerT& operator=(const IndexOptomizerT&) = delete;

  // Loads the header of every segment of the source: 0, or -1 (no memory), -5 (a seek fails)
  // or -3 (a header cannot be read, or the segments do not form one index).
  int32_t Open();
  // Writes the merged segment into the output file: 0, or -1, -11 (a temporary file cannot be
  // opened), -3 (a list, a record table or a norm of the source cannot be read), -4 (the
  // output cannot be written), -35 (the record table cannot be written) or -37 (the
  // dictionary cannot be written). REQUIRES: Open succeeded.
  int32_t Merge();
  // The finished segment, from position 0 to its end; null until Merge succeeded.
  FileClassT* OutputFile() const { return output_.get(); }

 private:
  struct SegmentInput;

  int32_t LoadInput(uint32_t offset, uint32_t recordBase);
  bool InputsAgree() const;

  // Dictionaries and posting lists.
  int32_t MergeTerms();
  int32_t PushFirstTerms();
  int32_t MergeHeap();
  // Moves a popped segment's reader to its next key, back into the heap when it has one.
  int32_t StepInput(uint32_t segment);
  void BeginKey(const uint8_t* key);
  int32_t AppendList(SegmentInput* input);
  int32_t FinishKey();

  // Record tables and norms.
  int32_t MergeRecordTables();
  int32_t CollectNorms(float* smallest, float* largest);
  int32_t AddRecordsOf(SegmentInput* input);

  int32_t WriteOutput();

  FileClassT* source_;
  uint32_t firstOffset_;
  uint32_t mergeCount_;
  std::vector<std::unique_ptr<SegmentInput>> inputs_;
  uint32_t mode_ = 0;
  uint32_t totalRecords_ = 0;
  bool hasRecordTable_ = false;

  ReaderHeapT heap_;
  // The merged key being written (a length byte and the bytes) and its running counts.
  uint8_t key_[256] = {};
  uint32_t keyRecords_ = 0;
  uint32_t keyHits_ = 0;

  // The merged norm block: the segments' norm blocks one after another.
  TemporaryFile normBlock_;
  TemporaryFile output_;
};

}  // namespace tessel
