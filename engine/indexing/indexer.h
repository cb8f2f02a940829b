// IndexerT: one indexing session, the object behind a session handle. It numbers records from 1,
// feeds words to the word table in the caller's three buffers, keeps each record's word count, and
// at the end merges the sorted runs and encodes them into a finished segment file, which the index
// manager takes and appends to the index. The caller's thread only hands its words and record ends
// over, through a block of 16 KiB and a ring of 512 KiB (WordRingT), to a building thread that adds
// them to the word table and writes the runs. Once the session has written BackgroundMergeT::kFanIn
// runs, another worker merges them in groups while words are still added (about 300 KiB): every
// kFanIn runs the store hands its files over to it and goes on in new ones, so that a group's files
// are deleted once merged. The merge's last pass runs on a worker thread while the caller's thread
// encodes what it hands over, through a pipe of 160 KiB and the merge's 64 KiB write block; a large
// last pass is cut at a middle key and its upper range merged and encoded on two more workers
// (UpperRangeT: 8 KiB a run of the pass, at most 64 runs, and another pipe and write block).
// Without threads the caller's thread does it all. Owns the run store, the word table, the workers,
// the merger, the segment encoder and every temporary file of the session; destroying it removes
// whatever temporary file it still holds; the finished segment file is handed over as a
// TemporaryFile, so whoever holds it last removes it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "api/handle_tag.h"
#include "storage/temporary_file.h"
#include "tessel32.h"

namespace tessel {

class BackgroundMergeT;
class FileClassT;
class IndexCompressorT;
class MFileT;
class MergeT;
class RunBuilderT;
class UpperRangeT;
class WordRingT;

class IndexerT {
 public:
  IndexerT();
  ~IndexerT();
  IndexerT(const IndexerT&) = delete;
  IndexerT& operator=(const IndexerT&) = delete;

  // Sets the session up over the caller's buffers (a null buffer is replaced by a block of
  // the session's own): 0, -1, -11 or -37.
  int32_t Initialise(uint32_t mode, void* buffer1, int32_t size1, void* buffer2, int32_t size2,
                     void* buffer3, int32_t size3);

  // Adds one word to the open record; only bit 0 of special counts.
  int32_t IndexWord(const WordKey& word, int32_t special);
  // Closes the open record and opens the next; -4 when the record numbers are used up.
  int32_t IncrementRecord(const WordKey& word);
  // Records of the session so far, the open one included.
  uint32_t Records() const { return recordCounter_; }
  // Closes the last record and builds the segment file: 0 or the failure's status.
  int32_t Finish(const WordKey& word);
  // Hands the finished, closed segment file over; null when there is none.
  TemporaryFile TakeSegmentFile();

  // The session can take words: initialised, not yet finished, not failed.
  bool Accepts() const { return accepting_; }

  // Figures of a finished session: sorted runs written and merge passes made.
  uint32_t RunsWritten() const { return runsWritten_; }
  uint32_t MergePasses() const { return mergePasses_; }

  // The workers of sessions started from now on: none but the last pass's; those that pay
  // (the default: a building thread, runs merged while words are added once there are
  // enough, a large last pass split between two encoders); or those and every last pass
  // split. The index is the same either way.
  enum class Workers { kNone, kWhereTheyPay, kAlways };
  static void SetWorkersForTesting(Workers workers);

 private:
  int32_t Fail(int32_t status);
  int32_t SendTags(const uint32_t tags[4]);
  int32_t TakeEntry(uint8_t kind, const uint8_t* bytes, uint8_t length);
  int32_t AddWord(const uint8_t* characters, uint8_t length, bool special,
                  const uint32_t tags[4]);
  int32_t CloseRecord(const uint32_t tags[4]);
  void StartBuilding();
  int32_t StopBuilding();
  int32_t WriteRun(const uint32_t tags[4], bool sessionEnds);
  int32_t AnnounceRuns();
  void StartBackgroundMerge();
  int32_t CloseWordCount();
  int32_t MergeAndEncode();
  std::unique_ptr<UpperRangeT> StartUpperRange();
  int32_t AppendUpperRange(UpperRangeT* upper, int32_t status);
  int32_t BuildSegment();
  int32_t CreateTemporary(TemporaryFile* file);

  HandleTag handle_;  // first: session handles carry the tag too
  uint32_t mode_ = 0;
  std::unique_ptr<MFileT> store_;
  std::unique_ptr<BackgroundMergeT> background_;
  bool backgroundMerge_ = true;
  uint64_t splitBytes_ = 0;  // bytes of runs a last pass needs to be split
  std::array<uint8_t, 256> splitKey_{};  // where the last pass's upper key range begins
  uint32_t runsSplitOff_ = 0;  // runs handed to the background merge
  std::thread builder_;
  int32_t builderStatus_ = 0;
  std::unique_ptr<MergeT> merger_;
  std::unique_ptr<IndexCompressorT> compressor_;
  // What the caller's thread changes for its words and records, a cache line away from what
  // the building thread changes for every word, so that neither waits for the other's
  // writes: the ring that takes the words to the building thread and the tags last put in
  // it. (The session is allocated as a handle block, without over-alignment.)
  std::array<uint8_t, 64> cacheLineGap1_{};
  bool accepting_ = false;
  uint32_t recordCounter_ = 1;
  std::unique_ptr<WordRingT> ring_;
  std::array<uint32_t, 4> sentTags_{};
  // What the building thread changes for every word: the tags last taken from the ring.
  std::array<uint8_t, 64> cacheLineGap2_{};
  std::unique_ptr<RunBuilderT> table_;
  uint32_t wordsInRecord_ = 0;
  std::array<uint32_t, 4> takenTags_{};
  std::array<uint8_t, 64> cacheLineGap3_{};
  TemporaryFile wordCounts_;
  TemporaryFile norms_;
  TemporaryFile segment_;
  uint32_t runsWritten_ = 0;
  uint32_t mergePasses_ = 0;
  float largestNorm_;
  float smallestNorm_;
};

}  // namespace tessel
