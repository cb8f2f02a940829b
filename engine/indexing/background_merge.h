// BackgroundMergeT: merges the sorted runs of an indexing session on a worker thread while the
// caller goes on adding words, so that the end of the session finds few runs left to merge.
// Runs are taken in groups of kFanIn consecutive ones, each group a run store of its own:
// the session splits a group off its store whenever the store holds kFanIn runs and hands it
// over (TakeGroup). Each group becomes one run of level 1, each group of level 1 one run of
// level 2, and so on up to kLevels; a level's store is likewise a new one for every group.
// A group is deleted as soon as it is merged into the level above, so the temporary files
// hold little more than the runs not merged yet. Equal keys come out in run order, so the
// runs left, highest level first and the session store's last, hold the same postings in the
// same order as the session's runs did. When the session ends the worker merges the groups
// still waiting: what is left then depends on the number of runs only, not on how fast the
// worker was.
//
// Owned by the session (IndexerT), which starts it once its store holds kFanIn runs, hands it
// every group and at the end hands the levels' stores to the final merge (MergeT). Owns the
// worker, a block of kFanIn reader slices of kSliceBytes (256 KiB), a store per level with a
// write block of kLevelBlockBytes, and the groups handed over: at most kQueuedGroups wait,
// beyond which the session waits for the worker to take one.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "indexing/merge.h"

namespace tessel {

class MFileT;

class BackgroundMergeT {
 public:
  static constexpr uint32_t kFanIn = 32;
  static constexpr uint32_t kSliceBytes = 8192;
  static constexpr uint32_t kLevelBlockBytes = 16384;
  static constexpr uint32_t kLevels = 5;
  static constexpr uint32_t kQueuedGroups = 128;

  BackgroundMergeT();
  // Stops the worker after the merge step it is in and waits for it.
  ~BackgroundMergeT();
  BackgroundMergeT(const BackgroundMergeT&) = delete;
  BackgroundMergeT& operator=(const BackgroundMergeT&) = delete;

  // Starts the worker; 1, or 0 when memory or a thread cannot be had (nothing is started).
  int Start();
  // REQUIRES: group holds kFanIn runs, its files closed (MFileT::SplitOff). Queues it for the
  // worker, waiting while kQueuedGroups wait already: 0, or the status of the worker's
  // failure (the group is then dropped with its files).
  int32_t TakeGroup(std::unique_ptr<MFileT> group);
  // No more groups come: waits until the worker has merged those left. 0 or the status of
  // its failure.
  int32_t Finish();
  // After Finish: adds the levels' stores to merge, highest level first, to be followed by
  // the session store's runs.
  void HandOver(MergeT* merge);

  // Merge steps made, for reports.
  uint32_t Steps() const { return merge_ != nullptr ? merge_->Steps() : 0; }

 private:
  struct Level {
    std::unique_ptr<MFileT> store;  // its runs not merged into the level above yet
    std::array<RunSpan, kFanIn> waiting;
    uint32_t waitingCount = 0;
  };

  void Work();
  int32_t MergeGroup(std::unique_ptr<MFileT> group);
  int32_t AppendToLevel(uint32_t level, const RunSpan* runs);
  int32_t OpenLevel(Level* level);

  std::unique_ptr<uint8_t[]> block_;
  std::unique_ptr<MergeT> merge_;
  std::array<Level, kLevels> levels_;  // levels_[0] is level 1

  std::thread worker_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::array<std::unique_ptr<MFileT>, kQueuedGroups> queue_;  // a ring from queueFirst_
  uint32_t queueFirst_ = 0;
  uint32_t queued_ = 0;
  bool ending_ = false;
  bool stopping_ = false;
  int32_t status_ = 0;
};

}  // namespace tessel
