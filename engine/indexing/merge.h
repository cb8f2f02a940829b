// MergeT: merges the sorted runs of a session's run store into a single run in which every
// word occurs once, its postings concatenated run by run (so in record order) and its entry
// headers summed. Each pass merges groups of up to 512 consecutive runs, as many as the
// session's three buffers hold reader slices of at least 4352 bytes, through a winner tree,
// and writes them into a new store; the old store's files are deleted. The pass before the
// last one merges only as many leading runs as it must for the last to take the rest in one
// step: the runs it leaves stay in the old store, which the last step reads too. A single run
// is passed on as it is. The session merges in two parts: the passes that bring the runs down
// to what one merge step takes, then that last step into a store opened on a pipe, on a
// worker thread, while the segment encoder reads the pipe.
//
// Created by the session (IndexerT) with the caller's buffers and used once, after the word
// table is gone. Owns the store it merges from the moment Merge is called until the merged
// store is taken, so that an abandoned merge leaves no file behind, and owns the blocks it
// obtains in place of missing buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tessel {

class MFileT;
class RunT;

class MergeT {
 public:
  static constexpr uint32_t kMaxFanIn = 512;
  // A reader slice: 256 bytes of key buffer and at least 4096 bytes of data buffer.
  static constexpr uint32_t kMinSliceBytes = 4096 + 256;
  // Size of the block that takes the place of a null buffer.
  static constexpr uint32_t kFallbackBufferBytes = 60000;

  // Buffers and sizes as the caller passed them to the session; a negative size counts as 0.
  MergeT(void* buffer1, int32_t size1, void* buffer2, int32_t size2, void* buffer3,
         int32_t size3);
  ~MergeT();
  MergeT(const MergeT&) = delete;
  MergeT& operator=(const MergeT&) = delete;

  // REQUIRES: store holds the session's runs, its files written and closed. Merges until one
  // run is left; 1, or 0 when memory, a reader or a store's file fails.
  int Merge(std::unique_ptr<MFileT> store);
  // The store holding the single run, its files closed; null before Merge succeeded.
  std::unique_ptr<MFileT> TakeMergedStore();

  // REQUIRES as Merge. Merges until the runs fit one merge step and opens them for it; 1/0.
  int PrepareLastPass(std::unique_ptr<MFileT> store);
  // After PrepareLastPass: merges the runs left into one run written to output; 1/0. May
  // run on another thread than the rest, as long as nothing else touches the merge meanwhile.
  int MergeLastPass(MFileT* output);
  // After MergeLastPass: deletes the files merged from; 1, or 0 when one cannot be removed.
  int DeleteSource();

  // Passes and merge steps made, for reports.
  uint32_t Passes() const { return passes_; }
  uint32_t Steps() const { return steps_; }

 private:
  struct Area {
    uint8_t* data = nullptr;
    uint32_t size = 0;
  };

  int ObtainMemory();
  uint32_t SliceCapacity() const;
  int MergePass(uint32_t count);
  static uint32_t LeadingRunsToMerge(uint32_t runs, uint32_t fanIn);
  static int DeleteStore(std::unique_ptr<MFileT>* store);
  uint32_t RunsLeft() const;
  // Merges up to the fan-in of the runs from firstRun on, before endRun, into one output run;
  // *merged tells how many.
  int MergeStep(MFileT* output, uint32_t firstRun, uint32_t endRun, uint32_t* merged);
  int PlaceReaders(MFileT* output, uint32_t firstRun, uint32_t fanIn);
  int AddReader(MFileT* output, uint8_t* slice, uint32_t sliceBytes, uint32_t run,
                uint32_t reader);
  int DrainTournament();
  int16_t Play(int16_t a, int16_t b);
  void Replay(uint32_t reader);

  std::array<Area, 3> given_;
  std::array<Area, 3> areas_;
  std::array<std::unique_ptr<uint8_t[]>, 3> owned_;
  std::unique_ptr<MFileT> store_;
  // Runs tailFirst_ on of tail_ were left out of the last pass before the final one: the
  // final step reads them after store_'s.
  std::unique_ptr<MFileT> tail_;
  uint32_t tailFirst_ = 0;
  std::array<std::unique_ptr<RunT>, kMaxFanIn> readers_;
  // Winner tree over leaves_ leaves: node 1 is the root, the children of node i are 2i and
  // 2i + 1, leaf j is node leaves_ + j. Each node holds a reader index, -1 when empty.
  std::array<int16_t, 2 * kMaxFanIn> tree_;
  uint32_t leaves_ = 1;
  uint32_t passes_ = 0;
  uint32_t steps_ = 0;
  bool merged_ = false;
};

}  // namespace tessel
