#include "indexing/background_merge.h"

#include <new>
#include <system_error>
#include <utility>

#include "indexing/run_store.h"
#include "tessel32.h"

namespace tessel {

namespace {

// The levels' stores and the session's own all go to the final merge.
static_assert(BackgroundMergeT::kLevels + 1 <= MergeT::kMaxSources);
// A group's reader slices fill the block.
static_assert(BackgroundMergeT::kSliceBytes >= MergeT::kMinSliceBytes);

// The runs are read straight from their places; the buffers serve the directory.
constexpr uint32_t kGroupBufferBytes = 4096;

}  // namespace

BackgroundMergeT::BackgroundMergeT() = default;

BackgroundMergeT::~BackgroundMergeT() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

int BackgroundMergeT::Start() {
  constexpr uint32_t kBlockBytes = kFanIn * kSliceBytes;
  block_.reset(new (std::nothrow) uint8_t[kBlockBytes]);
  if (block_ == nullptr) return 0;
  merge_.reset(new (std::nothrow) MergeT(block_.get(), kBlockBytes));
  if (merge_ == nullptr) return 0;
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

int32_t BackgroundMergeT::TakeGroup(std::unique_ptr<MFileT> group) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return status_ != IX_OK || queued_ < kQueuedGroups; });
    if (status_ != IX_OK) return status_;
    queue_[(queueFirst_ + queued_) % kQueuedGroups] = std::move(group);
    ++queued_;
  }
  changed_.notify_all();
  return IX_OK;
}

int32_t BackgroundMergeT::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  return status_;
}

void BackgroundMergeT::HandOver(MergeT* merge) {
  for (uint32_t level = kLevels; level-- > 0;) {
    Level& l = levels_[level];
    if (l.store != nullptr) merge->AddSource(std::move(l.store), 0);
  }
}

// Takes the groups in the order they came; at the end, those left, then ends. A failure
// wakes a session waiting to hand a group over.
void BackgroundMergeT::Work() {
  for (;;) {
    std::unique_ptr<MFileT> group;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return stopping_ || ending_ || queued_ > 0; });
      if (stopping_ || queued_ == 0) return;
      group = std::move(queue_[queueFirst_]);
      queueFirst_ = (queueFirst_ + 1) % kQueuedGroups;
      --queued_;
    }
    changed_.notify_all();
    const int32_t status = MergeGroup(std::move(group));
    if (status != IX_OK) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        status_ = status;
      }
      changed_.notify_all();
      return;
    }
  }
}

// The group's runs, placed by its directory, become a run of level 1; the group is deleted.
int32_t BackgroundMergeT::MergeGroup(std::unique_ptr<MFileT> group) {
  if (!group->OpenForReading(kGroupBufferBytes)) return IX_ERR_READ;
  std::array<RunSpan, kFanIn> runs;
  for (uint32_t i = 0; i < kFanIn; ++i) {
    if (!group->ReadDirectoryEntry(i)) return IX_ERR_READ;
    const RunDirectoryEntry& entry = group->CurrentEntry();
    runs[i] = {group->DataFile(), entry.start, entry.length};
  }
  const int32_t status = AppendToLevel(0, runs.data());
  if (status != IX_OK) return status;
  return MergeT::DeleteStore(&group) ? IX_OK : IX_ERR_DELETE;
}

// Merges kFanIn runs into one run of level, and that level's waiting runs on into the level
// above once they make a group, whose store is then deleted. The top level's runs all wait
// for the final merge.
int32_t BackgroundMergeT::AppendToLevel(uint32_t level, const RunSpan* runs) {
  Level& l = levels_[level];
  if (l.store == nullptr) {
    const int32_t status = OpenLevel(&l);
    if (status != IX_OK) return status;
  }
  if (!merge_->MergeRuns(runs, kFanIn, l.store.get())) return IX_ERR_GENERAL;
  if (level + 1 == kLevels) return IX_OK;
  const RunDirectoryEntry& run = l.store->LastRun();
  l.waiting[l.waitingCount++] = {l.store->DataFile(), run.start, run.length};
  if (l.waitingCount < kFanIn) return IX_OK;
  l.waitingCount = 0;
  const int32_t status = AppendToLevel(level + 1, l.waiting.data());
  if (status != IX_OK) return status;
  return MergeT::DeleteStore(&l.store) ? IX_OK : IX_ERR_DELETE;
}

int32_t BackgroundMergeT::OpenLevel(Level* level) {
  level->store.reset(new (std::nothrow) MFileT);
  if (level->store == nullptr || !level->store->IsValid()) return IX_ERR_MEMORY;
  if (!level->store->OpenForWriting(kLevelBlockBytes)) return IX_ERR_OPEN;
  return level->store->ShareRuns() ? IX_OK : IX_ERR_WRITE;
}

}  // namespace tessel
