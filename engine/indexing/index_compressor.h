// IndexCompressorT: the segment encoder of an indexing session. It turns the session's merged
// run (every word once, in key order, with its postings in record order) into the blocks of
// one segment: the dictionary, whose entry values describe each word and hold its posting
// list when the list is short; the posting area with the longer lists; and, in WORD_MODE and
// IDF_MODE, the record table and the norm block. Then it writes the segment: header with
// placeholders, the blocks, and the header again with the final values.
//
// Held by the session (IndexerT), which calls BuildSegmentDataFrom once, reading the merged
// run from the pipe of the merge's last pass while that pass runs, or its steps when the
// upper key range goes to a second encoder (LogTermsFrom) on a worker, and then
// WriteSegmentHeader, AppendSegmentBody and RewriteSegmentHeader on the segment file. The
// optimiser reuses the term, record table and segment writing. Owns the dictionary writer and
// the posting area and record table temporary files, which are removed once copied into the
// segment or when the encoder is destroyed. The merged data, word-count and norm files stay the
// session's; the encoder only reads them, and deletes the norm file once it is copied.
//
// Segment layout (offsets relative to the segment's first byte): the 146-byte header, the
// dictionary (pages and entry-count table), the posting area, the record table, the norm
// block. A word's entry value is the bit stream GAMMA(1) DELTA(records) DELTA(hits - records
// + 1) GAMMA(mode), then 0 for an inline list or 1 DELTA(1) DELTA(offset in the posting area
// + 1), padded to a byte; an inline list's bytes follow it.
#pragma once

#include <array>
#include <cstdint>

#include "storage/temporary_file.h"
#include "dictionary/write_btree.h"
#include "indexing/posting_list_encoder.h"
#include "indexing/record_table_encoder.h"
#include "retrieval/segment_header.h"

namespace tessel {

class FileClassT;
class MergedInputT;

class IndexCompressorT {
 public:
  static constexpr uint32_t kDictionaryPageSize = 4096;

  // pageSize is the dictionary's page size; segments of the index file use 4096.
  explicit IndexCompressorT(uint32_t pageSize = kDictionaryPageSize);
  IndexCompressorT(const IndexCompressorT&) = delete;
  IndexCompressorT& operator=(const IndexCompressorT&) = delete;

  // Encodes the dictionary and posting lists of mergedData (a merged run; null or empty when
  // the session indexed no word) and, when wordCounts is given (WORD_MODE and IDF_MODE), the
  // record table from wordCounts and norms, one big-endian u32 per record each. The files
  // are closed when passed; they are opened again here, from their start, for reading.
  // Status 0 or: -1 no memory for a temporary file, -11 a file cannot be opened, -12 one
  // cannot be closed, -3 a word count without a norm, -35 the record table cannot be written
  // (or would not hold one entry per record), -37 the merged data cannot be read or encoded.
  int32_t BuildSegmentData(FileClassT* mergedData, FileClassT* wordCounts, FileClassT* norms,
                           uint32_t mode, uint32_t recordCount, float smallestNorm,
                           float largestNorm);
  // The same, reading the merged run from merged (null when no word was indexed); a failed
  // read gives -37.
  int32_t BuildSegmentDataFrom(MergedInputT* merged, FileClassT* wordCounts, FileClassT* norms,
                               uint32_t mode, uint32_t recordCount, float smallestNorm,
                               float largestNorm);

  // BuildSegmentDataFrom in steps, for a merged run that comes in two key ranges, the upper
  // one encoded by another encoder at the same time: BeginSegmentData (the record table, as
  // BuildSegmentDataFrom), EncodeTermsFrom for the lower range, AppendTermsOf the other
  // encoder, FinishTerms. Statuses as BuildSegmentDataFrom.
  int32_t BeginSegmentData(FileClassT* wordCounts, FileClassT* norms, uint32_t mode,
                           uint32_t recordCount, float smallestNorm, float largestNorm);
  int32_t EncodeTermsFrom(MergedInputT* merged);
  int32_t AppendTermsOf(IndexCompressorT* upper);
  int32_t FinishTerms();
  // For the other encoder: encodes the terms of merged in mode into a posting area of its
  // own and logs each term's counts and list (its place there, or its inline bytes) for
  // AppendTermsOf, instead of building a dictionary. Statuses as BuildSegmentDataFrom.
  int32_t LogTermsFrom(MergedInputT* merged, uint32_t mode);
  // Writes the segment header with placeholder values at the file's position, which becomes
  // the segment's start. 0 or -4.
  int32_t WriteSegmentHeader(FileClassT* segmentFile);
  // Appends the dictionary, the posting area, the record table and the norm block, and
  // removes their temporary files and the norm file. 0 or -37.
  int32_t AppendSegmentBody();
  // Writes the header again at the segment's start, with the final values; the segment ends
  // at the file's position. 0 or -4.
  int32_t RewriteSegmentHeader();

  // The segment header as last written (final once RewriteSegmentHeader succeeded).
  const SegmentHeaderT& Header() const { return header_; }

 protected:
  // Starts the header of a new segment of recordCount records in mode; optimised is field 18,
  // 1 for a segment that merges others.
  void BeginSegment(uint32_t mode, uint32_t recordCount, uint16_t optimised);

  // Record table writing, for the session and the optimiser: BeginRecordTable with the
  // segment's smallest and largest norm, every record through RecordTable().Add, then
  // FinishRecordTable with the norm block (one big-endian u32 per record), which becomes the
  // segment's and is deleted once copied into it. 0, -1, -11, or -35.
  int32_t BeginRecordTable(float smallestNorm, float largestNorm);
  RecordTableEncoder& RecordTable() { return recordTable_; }
  int32_t FinishRecordTable(FileClassT* norms);

  // Term writing, for the session and the optimiser: StartTerms, then per key BeginList,
  // the key's postings through List().Add, and StoreTerm; then FinishTerms.
  int32_t StartTerms(uint32_t mode);
  void BeginList();
  PostingListEncoder& List() { return list_; }
  // Finishes the current list and stores key (length byte and bytes) with its entry value
  // in the dictionary; records and hits are the key's counts. 1/0.
  int StoreTerm(const uint8_t* key, uint32_t records, uint32_t hits);

 private:
  int32_t EncodeRecordTable(FileClassT* wordCounts, FileClassT* norms, float smallestNorm,
                            float largestNorm);
  int32_t AddRecords(FileClassT* wordCounts, FileClassT* norms);
  // What a term's entry value says of it and its list.
  struct TermPlace {
    uint32_t records = 0;
    uint32_t hits = 0;
    bool inPostingArea = false;
    uint32_t offset = 0;  // in the posting area
    const uint8_t* inlineBytes = nullptr;
    uint32_t inlineLength = 0;
  };

  int32_t StartPostingArea(uint32_t mode);
  int EncodeTerm(MergedInputT* merged);
  int AddPostings(MergedInputT* merged, uint32_t dataLength, uint32_t count);
  TermPlace CurrentPlace(uint32_t records, uint32_t hits) const;
  // Builds the entry value of a term in entry_; its length, 0 on failure.
  uint32_t BuildEntryValue(const TermPlace& place);
  int InsertTerm(const uint8_t* key, uint32_t valueLength);
  int LogTerm(const uint8_t* key, uint32_t records, uint32_t hits);
  int AppendLoggedTerm(FileClassT* log, uint32_t shift);
  // Appends block at the segment file's position, noting its offset and length, and
  // deletes it.
  int AppendBlock(FileClassT* block, uint32_t* offset, uint32_t* length);
  uint32_t SegmentPosition() const;

  uint32_t pageSize_;
  SegmentHeaderT header_;
  WriteBTreeT dictionary_;
  PostingListEncoder list_;
  RecordTableEncoder recordTable_;
  TemporaryFile postingArea_;
  TemporaryFile recordTableFile_;
  TemporaryFile termLog_;  // an encoder of an upper key range logs its terms here
  FileClassT* norms_ = nullptr;        // the session's; deleted once copied
  FileClassT* segmentFile_ = nullptr;  // the session's
  uint32_t segmentStart_ = 0;
  std::array<uint8_t, 256> key_{};
  std::array<uint8_t, 256> entry_{};
  std::array<uint8_t, 800> postings_{};  // a block of postings read from the merged data
};

}  // namespace tessel
