// BackgroundMergeT: merges the sorted runs of an indexing session on a worker thread while the
// caller goes on adding words, so that the end of the session finds few runs left to merge.
// Runs are taken in groups of kFanIn consecutive ones: each group of the session's run store
// becomes one run of level 1, each group of level 1 one run of level 2, and so on up to
// kLevels. Equal keys come out in run order, so the runs left, highest level first and the
// store's last, hold the same postings in the same order as the store's runs did. When the
// session ends the worker merges the full groups still waiting: what is left then depends on
// the number of runs only, not on how fast the worker was.
//
// Owned by the session (IndexerT), which starts it once its store holds kFanIn runs, tells it
// of every run written, and at the end hands the levels' stores to the final merge (MergeT).
// Owns the worker, a block of kFanIn reader slices of kSliceBytes (256 KiB), a store per
// level with a write block of kLevelBlockBytes, and file objects of its own that read the
// session store's files; the session store itself stays the session's and is only read.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "indexing/merge.h"
#include "storage/file_class.h"

namespace tessel {

class MFileT;

class BackgroundMergeT {
 public:
  static constexpr uint32_t kFanIn = 32;
  static constexpr uint32_t kSliceBytes = 8192;
  static constexpr uint32_t kLevelBlockBytes = 16384;
  static constexpr uint32_t kLevels = 5;

  BackgroundMergeT();
  // Stops the worker after the merge step it is in and waits for it.
  ~BackgroundMergeT();
  BackgroundMergeT(const BackgroundMergeT&) = delete;
  BackgroundMergeT& operator=(const BackgroundMergeT&) = delete;

  // REQUIRES: store shares its runs (MFileT::ShareRuns). Starts the worker over the store's
  // files; 1, or 0 when memory, the files or a thread cannot be had (nothing is started).
  int Start(MFileT* store);
  // The store holds runs runs now: 0, or the status of the worker's failure.
  int32_t RunsWritten(uint32_t runs);
  // No more runs come: waits until the worker has merged the full groups left. 0 or the
  // status of its failure.
  int32_t Finish();
  // After Finish: adds the levels' stores to merge, highest level first, each from its first
  // run not merged into the level above; returns the first of the session store's runs not
  // merged, to be added after them.
  uint32_t HandOver(MergeT* merge);

  // Merge steps made, for reports.
  uint32_t Steps() const { return merge_ != nullptr ? merge_->Steps() : 0; }

 private:
  struct Level {
    std::unique_ptr<MFileT> store;
    std::array<RunSpan, kFanIn> waiting;  // its runs not merged yet
    uint32_t waitingCount = 0;
    uint32_t merged = 0;  // its runs merged into the level above
  };

  void Work();
  int32_t MergeStoreGroup(uint32_t first);
  int32_t AppendToLevel(uint32_t level, const RunSpan* runs);
  int32_t OpenLevel(Level* level);

  std::unique_ptr<uint8_t[]> block_;
  std::unique_ptr<MergeT> merge_;
  std::unique_ptr<FileClassT> storeData_;
  std::unique_ptr<FileClassT> storeDirectory_;
  std::array<Level, kLevels> levels_;  // levels_[0] is level 1
  uint32_t storeMerged_ = 0;           // the store's runs merged into level 1

  std::thread worker_;
  std::mutex lock_;
  std::condition_variable changed_;
  uint32_t written_ = 0;
  bool ending_ = false;
  bool stopping_ = false;
  int32_t status_ = 0;
};

}  // namespace tessel
