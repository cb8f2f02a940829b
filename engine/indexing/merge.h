// MergeT: merges sorted runs into a single run in which every word occurs once, its postings
// concatenated run by run (so in record order) and its entry headers summed. The runs come
// from one or more run stores, taken in the order they were added, each from a given run on;
// the stores a background merge (BackgroundMergeT) wrote come first, then the
// session's own store. Each pass merges groups of up to 512 consecutive runs, as many as the
// three buffers hold reader slices of at least 4352 bytes, through a winner tree, and writes
// them into a new store; stores whose runs are all merged are deleted. The pass before the
// last one merges only as many leading runs as it must for the last to take the rest in one
// step. A single run is passed on as it is. The session merges in two parts: the passes that
// bring the runs down to what one merge step takes, then that last step into a store opened
// on a pipe, on a worker thread, while the segment encoder reads the pipe. The background
// merge uses MergeRuns alone, over a block of its own.
//
// Created by the session (IndexerT) with the caller's buffers and used once, after the word
// table is gone. Owns the stores it merges from the moment they are added until the merged
// store is taken, so that an abandoned merge leaves no file behind, and owns the blocks it
// obtains in place of missing buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tessel {

class FileClassT;
class MFileT;
class RunT;

// One run to merge: length bytes from start in a run store's data file.
struct RunSpan {
  FileClassT* file = nullptr;
  uint32_t start = 0;
  uint32_t length = 0;
};

class MergeT {
 public:
  static constexpr uint32_t kMaxFanIn = 512;
  // A reader slice: 256 bytes of key buffer and at least 4096 bytes of data buffer.
  static constexpr uint32_t kMinSliceBytes = 4096 + 256;
  // Size of the block that takes the place of a null buffer.
  static constexpr uint32_t kFallbackBufferBytes = 60000;
  // Stores a merge can take runs from.
  static constexpr uint32_t kMaxSources = 8;

  // Buffers and sizes as the caller passed them to the session; a negative size counts as 0.
  MergeT(void* buffer1, int32_t size1, void* buffer2, int32_t size2, void* buffer3,
         int32_t size3);
  ~MergeT();
  // A merge over one block of its owner's, which is never replaced: for MergeRuns alone.
  MergeT(uint8_t* block, uint32_t bytes);
  MergeT(const MergeT&) = delete;
  MergeT& operator=(const MergeT&) = delete;

  // REQUIRES: store holds the session's runs, its files written and closed. Merges until one
  // run is left; 1, or 0 when memory, a reader or a store's file fails.
  int Merge(std::unique_ptr<MFileT> store);
  // Adds the runs of store from run first on after those added before; the store's files are
  // written and closed. 1, or 0 when kMaxSources stores are held already (store is dropped).
  int AddSource(std::unique_ptr<MFileT> store, uint32_t first);
  // The store holding the single run, its files closed; null before Merge succeeded.
  std::unique_ptr<MFileT> TakeMergedStore();

  // REQUIRES as Merge. Merges until the runs fit one merge step and opens them for it; 1/0.
  int PrepareLastPass(std::unique_ptr<MFileT> store);
  // The same over the stores added.
  int PrepareLastPass();
  // After PrepareLastPass: merges the runs left into one run written to output; 1/0. May
  // run on another thread than the rest, as long as nothing else touches the merge meanwhile.
  int MergeLastPass(MFileT* output);
  // After MergeLastPass: deletes the files merged from; 1, or 0 when one cannot be removed.
  int DeleteSource();

  // The runs the last pass will merge, after PrepareLastPass: *count of them (at most
  // kMaxFanIn) into runs; 1/0.
  int LastPassRuns(RunSpan* runs, uint32_t* count);
  // After PrepareLastPass: into key (length byte and bytes), a key that about halves the
  // posting bytes of the runs left; 1/0.
  int MiddleKey(uint8_t* key);
  // Limits the merges to come to keys from `from` on and before `before` (either null for no
  // limit); the keys outlive the merges.
  void LimitKeys(const uint8_t* from, const uint8_t* before);

  // Merges the count runs into one run written to output, the first winning ties; 1/0.
  // REQUIRES: count reader slices fit the buffers or the block; the runs' files are open for
  // reading.
  int MergeRuns(const RunSpan* runs, uint32_t count, MFileT* output);

  // Closes *store and deletes its files; 1, or 0 when one cannot be removed. A null store
  // counts as deleted. A store that cannot be closed stays in *store, which removes its files
  // when destroyed.
  static int DeleteStore(std::unique_ptr<MFileT>* store);

  // Passes and merge steps made, for reports.
  uint32_t Passes() const { return passes_; }
  uint32_t Steps() const { return steps_; }

 private:
  struct Area {
    uint8_t* data = nullptr;
    uint32_t size = 0;
  };
  struct Source {
    std::unique_ptr<MFileT> store;
    uint32_t first = 0;  // runs before it are merged already
  };

  int ObtainMemory();
  uint32_t SliceCapacity() const;
  int MergePass(uint32_t count);
  static uint32_t LeadingRunsToMerge(uint32_t runs, uint32_t fanIn);
  int OpenSources();
  void DropMergedRuns(uint32_t count);
  uint32_t RunsLeft() const;
  // Merges up to the fan-in of the runs from firstRun on, before endRun, into one output run;
  // *merged tells how many.
  int MergeStep(MFileT* output, uint32_t firstRun, uint32_t endRun, uint32_t* merged);
  int FindRun(uint32_t run, RunSpan* span);
  int RunMiddleKey(const RunSpan& run, uint8_t* key);
  int PlaceReaders(MFileT* output, const RunSpan* runs, uint32_t fanIn);
  int AddReader(MFileT* output, uint8_t* slice, uint32_t sliceBytes, const RunSpan& run,
                uint32_t reader);
  int DrainTournament();
  int16_t Play(int16_t a, int16_t b);
  void Replay(uint32_t reader);

  std::array<Area, 3> given_;
  std::array<Area, 3> areas_;
  std::array<std::unique_ptr<uint8_t[]>, 3> owned_;
  bool ownBlock_ = false;  // areas_ is the block given, never replaced
  std::array<Source, kMaxSources> sources_;
  uint32_t sourceCount_ = 0;
  const uint8_t* from_ = nullptr;
  const uint8_t* before_ = nullptr;
  std::array<RunSpan, kMaxFanIn> spans_;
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
