// RunBuilderT: the word table of an indexing session. It collects every word of the open run
// with its postings inside the caller's three buffers (the largest holds the postings, the
// middle one the words, the smallest the hash table and the scratch area used when a run is
// written, and more postings in what they leave; once the word area is full, words take the
// posting area from its end down, so that a run ends only when both are used up), writes the
// table to the run store as a sorted run when it fills, every 65535 records and at the end of
// the session, and appends each record's norm to the norm file in
// WORD_MODE and IDF_MODE. Nothing is allocated per word, but for the words of a record that
// outgrows the buffers (RecordWordSpillT).
//
// Owned by the session (IndexerT), which keeps the record counter and the word counts. The
// table owns only the blocks it obtains in place of missing or too small buffers and the
// sort area of a run (16 bytes per word the table can hold, at most 256 KiB); the run store,
// the norm file and the two norm extremes belong to the session.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "indexing/record_word_spill.h"

namespace tessel {

class FileClassT;
class MFileT;
class RunPostingCodecT;

class RunBuilderT {
 public:
  // Answers of Add.
  static constexpr int kFull = 5;
  static constexpr int kAdded = 6;
  static constexpr int kInvalid = 7;

  // Size of the block that takes the place of a null buffer.
  static constexpr uint32_t kFallbackBufferBytes = 60000;
  // Record numbers within a run are 16-bit.
  static constexpr uint32_t kRecordsPerRun = 65535;

  // mode: RECORD_MODE, WORD_MODE or IDF_MODE (any other makes the table invalid). Buffers and
  // sizes as the caller passed them; a null buffer is replaced by a block of
  // kFallbackBufferBytes and a negative size counts as 0. normFile (open for writing),
  // largestNorm and smallestNorm are used in WORD_MODE and IDF_MODE only and may be null in
  // RECORD_MODE. When a block the table needs cannot be obtained the table is invalid: every
  // Add answers kInvalid and every run written is empty.
  RunBuilderT(int mode, void* buffer1, int32_t size1, void* buffer2, int32_t size2,
              void* buffer3, int32_t size3, FileClassT* normFile, float* largestNorm,
              float* smallestNorm, MFileT* runStore);
  ~RunBuilderT();
  RunBuilderT(const RunBuilderT&) = delete;
  RunBuilderT& operator=(const RunBuilderT&) = delete;

  // Whether buffers and sizes as the constructor takes them leave room for a word of 255
  // bytes and its posting in every mode: the middle buffer by size, which holds the words, must
  // take the longest word's node; the largest, no smaller, then holds dozens of postings.
  static bool HoldsLongestWord(const void* buffer1, int32_t size1, const void* buffer2,
                               int32_t size2, const void* buffer3, int32_t size3);

  // Adds one occurrence of a word to the open record. *stored tells whether the occurrence
  // went into the table. kAdded: stored, room is left. kFull with *stored: stored, and the run
  // must be written before the next word. kFull without *stored: no room (the probe sequence
  // found no free entry, or the word does not fit); write the run and add the word again.
  // A special word makes a posting only if it is new to the run: it names the run's first
  // record and word position 1; a special word already in the table changes nothing.
  int Add(const uint8_t* word, uint8_t length, bool special, bool* stored);

  // Closes the open record: stores its norm (WORD_MODE, IDF_MODE), writes a run with tags
  // when the run holds kRecordsPerRun records, and opens the next record at word position 1.
  // 0, -4 when the norm or the run cannot be written, or -1 when the words of a record that
  // outgrew the buffers cannot be merged.
  int CloseRecord(const uint32_t tags[4]);
  // Closes the session's last record: stores its norm; 0, -4 or -1.
  int CloseLastRecord();
  // Writes the table to the run store as one sorted run ending with tags, and empties it but
  // for the open record's words, which it keeps (without postings) for the record's norm.
  // Word positions and record numbers carry on. At the end of the session the store's files
  // are closed. 0, -4 when the run cannot be written, -12 when the files cannot be closed, -1
  // when the open record's words can be neither kept nor spilled.
  int WriteRun(const uint32_t tags[4], bool sessionEnds);

  // 0 when a block the table needs could not be obtained.
  int IsValid() const { return valid_; }
  // Postings a run can hold: (posting entries of the largest buffer and of the smallest
  // buffer's spare bytes) - 2, at most 65535.
  uint32_t PostingCapacity() const { return capacity_; }

 private:
  struct Area {
    uint8_t* data = nullptr;
    uint32_t size = 0;
  };

  int PlaceBuffers(void* buffer1, int32_t size1, void* buffer2, int32_t size2, void* buffer3,
                   int32_t size3);
  int PlaceHashAndScratch(Area smallest);
  int ObtainSortArea();
  uint32_t PlaceNode(uint32_t bytes);
  uint32_t FloorBelow(uint32_t bytes) const;
  bool HoldsNode(uint32_t bytes) const;
  void ClearNodeFloor();
  uint8_t* Obtain(uint32_t bytes);

  uint32_t Probe(const uint8_t* word, uint8_t length) const;
  int AddNewWord(uint32_t bucket, const uint8_t* word, uint8_t length, bool special,
                 bool* stored);
  int AddKnownWord(uint32_t node, bool special, bool* stored);
  int AddFirstPosting(uint32_t node, bool special, bool* stored);
  void ResetRunCounts(uint32_t node);
  uint16_t NewPosting(uint32_t record, uint32_t position);
  void RaiseFrequency(uint16_t posting);
  void CountOccurrence(uint32_t node);
  bool NodeHolds(uint32_t node, const uint8_t* word, uint8_t length) const;

  int StoreNorm();
  float TakeRecordSquares();
  int SpillRecordWords();
  uint32_t CompactHashTable();
  void SortRunWords(uint32_t words);
  void SortByPrefix(uint32_t words);
  int WriteWord(uint32_t node);
  uint32_t PostingDataBytes(uint16_t first) const;
  uint32_t PutPosting(RunPostingCodecT* codec, uint8_t* out, uint16_t posting) const;
  void Empty(uint32_t words);
  int KeepOpenRecord(uint32_t words);
  void MoveToFront(uint32_t count);
  uint32_t NodeBytes(uint32_t node) const;

  uint8_t* Key(uint32_t node) const { return Node(node) + nodeKey_; }
  uint32_t NodeFixedBytes() const { return nodeKey_ + 1; }
  uint32_t LongestNode() const { return nodeKey_ + 1 + 255; }
  uint8_t* Node(uint32_t offset) const {
    return offset < words_.size ? words_.data + offset : Posting(offset - words_.size);
  }
  // The posting area is the largest buffer followed by the smallest buffer's spare bytes.
  uint8_t* Posting(uint32_t index) const {
    return index < firstEntries_ ? postings_.data + index * entryBytes_
                                 : spare_.data + (index - firstEntries_) * entryBytes_;
  }

  int valid_ = 0;
  int mode_;
  std::array<std::unique_ptr<uint8_t[]>, 5> owned_;  // blocks obtained by the table
  Area postings_;
  Area spare_;  // what the smallest buffer holds beyond the hash table and the scratch area
  uint32_t firstEntries_ = 0;  // posting entries in postings_
  uint32_t entries_ = 0;       // posting entries in postings_ and spare_
  Area words_;
  uint32_t* hash_ = nullptr;
  uint8_t* scratch_ = nullptr;
  uint64_t* sortKeys_ = nullptr;  // the run sort's keys: one per word the table can hold
  uint64_t* sortSpare_ = nullptr;  // as many, for the radix sort
  uint32_t entryBytes_ = 0;
  uint32_t nodeKey_ = 0;    // offset of the key in a word node, by mode
  uint32_t nextField_ = 0;  // offset of the next index in a posting entry
  uint32_t capacity_ = 0;
  // Entries [nodeFloor_, entries_) hold word nodes that found no room in the word area;
  // postings take indices below postingLimit_, the lower of capacity_ and nodeFloor_.
  uint32_t nodeFloor_ = 0;
  uint32_t postingLimit_ = 0;
  uint32_t nextPosting_ = 1;  // index 0 ends a posting list
  uint32_t nextWord_ = 1;     // offset 0 marks an empty hash entry
  uint32_t recordInRun_ = 1;
  uint32_t runFirstRecord_ = 1;
  uint32_t recordBase_ = 0;
  uint32_t wordPosition_ = 1;
  uint32_t recordWords_ = 0;  // head of the list of words seen in the open record
  RecordWordSpillT spill_;     // the open record's words that the table could not keep
  uint32_t spilledOrders_ = 0;  // first occurrences of the open record given to spill_
  FileClassT* normFile_;
  float* largestNorm_;
  float* smallestNorm_;
  MFileT* store_;
};

}  // namespace tessel
