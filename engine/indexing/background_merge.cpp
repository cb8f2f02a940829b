#include "indexing/background_merge.h"

#include <new>
#include <system_error>

#include "indexing/run_store.h"
#include "tessel32.h"

namespace tessel {

namespace {

// The levels' stores and the session's own all go to the final merge.
static_assert(BackgroundMergeT::kLevels + 1 <= MergeT::kMaxSources);
// A group's reader slices fill the block.
static_assert(BackgroundMergeT::kSliceBytes >= MergeT::kMinSliceBytes);

// Bytes of a directory entry that give a run's place: start and length.
constexpr uint32_t kRunPlaceBytes = 8;

std::unique_ptr<FileClassT> OpenByName(FileClassT* file) {
  if (file == nullptr) return nullptr;
  std::unique_ptr<FileClassT> reader(new (std::nothrow) FileClassT(file->Name().c_str()));
  if (reader == nullptr || !reader->Status() || !reader->Open(FileClassT::kOpenExisting)) {
    return nullptr;
  }
  return reader;
}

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

int BackgroundMergeT::Start(MFileT* store) {
  constexpr uint32_t kBlockBytes = kFanIn * kSliceBytes;
  block_.reset(new (std::nothrow) uint8_t[kBlockBytes]);
  if (block_ == nullptr) return 0;
  merge_.reset(new (std::nothrow) MergeT(block_.get(), kBlockBytes));
  storeData_ = OpenByName(store->DataFile());
  storeDirectory_ = OpenByName(store->DirectoryFile());
  if (merge_ == nullptr || storeData_ == nullptr || storeDirectory_ == nullptr) return 0;
  written_ = store->RunCount();
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    return 0;
  }
  return 1;
}

int32_t BackgroundMergeT::RunsWritten(uint32_t runs) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (status_ != IX_OK) return status_;
    written_ = runs;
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

uint32_t BackgroundMergeT::HandOver(MergeT* merge) {
  for (uint32_t level = kLevels; level-- > 0;) {
    Level& l = levels_[level];
    if (l.store != nullptr) merge->AddSource(std::move(l.store), l.merged);
  }
  storeData_.reset();
  storeDirectory_.reset();
  return storeMerged_;
}

// Takes a group of the store's runs whenever one is complete; at the end, the full groups
// left, then ends.
void BackgroundMergeT::Work() {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] {
        return stopping_ || ending_ || written_ - storeMerged_ >= kFanIn;
      });
      if (stopping_ || written_ - storeMerged_ < kFanIn) return;
    }
    const int32_t status = MergeStoreGroup(storeMerged_);
    std::lock_guard<std::mutex> hold(lock_);
    if (status != IX_OK) {
      status_ = status;
      return;
    }
    storeMerged_ += kFanIn;
  }
}

// Runs first to first + kFanIn of the store, placed by its directory as written so far.
int32_t BackgroundMergeT::MergeStoreGroup(uint32_t first) {
  std::array<RunSpan, kFanIn> runs;
  for (uint32_t i = 0; i < kFanIn; ++i) {
    uint8_t place[kRunPlaceBytes];
    const uint32_t at = MFileT::kDirectoryStart + MFileT::kDirectoryEntryBytes * (first + i);
    if (!storeDirectory_->ReadFresh(at, place, kRunPlaceBytes)) return IX_ERR_READ;
    runs[i] = {storeData_.get(), LoadLittleEndian32(place), LoadLittleEndian32(place + 4)};
  }
  return AppendToLevel(0, runs.data());
}

// Merges kFanIn runs into one run of level, and that level's waiting runs on into the level
// above once they make a group. The top level's runs all wait for the final merge.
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
  l.merged += kFanIn;
  return AppendToLevel(level + 1, l.waiting.data());
}

int32_t BackgroundMergeT::OpenLevel(Level* level) {
  level->store.reset(new (std::nothrow) MFileT);
  if (level->store == nullptr || !level->store->IsValid()) return IX_ERR_MEMORY;
  if (!level->store->OpenForWriting(kLevelBlockBytes)) return IX_ERR_OPEN;
  return level->store->ShareRuns() ? IX_OK : IX_ERR_WRITE;
}

}  // namespace tessel
