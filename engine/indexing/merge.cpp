#include "indexing/merge.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "dictionary/key_order.h"
#include "indexing/run.h"
#include "indexing/run_store.h"
#include "storage/file_class.h"

namespace tessel {

namespace {

// The merged run is written in large sequential blocks.
constexpr uint32_t kInputBufferBytes = 4096;
constexpr uint32_t kOutputBufferBytes = 65536;
constexpr uint32_t kMergedRunTags[4] = {0, 0, 0, 0};

}  // namespace

MergeT::MergeT(void* buffer1, int32_t size1, void* buffer2, int32_t size2, void* buffer3,
               int32_t size3)
    : given_{{{static_cast<uint8_t*>(buffer1), static_cast<uint32_t>(std::max(size1, 0))},
              {static_cast<uint8_t*>(buffer2), static_cast<uint32_t>(std::max(size2, 0))},
              {static_cast<uint8_t*>(buffer3), static_cast<uint32_t>(std::max(size3, 0))}}} {}

MergeT::MergeT(uint8_t* block, uint32_t bytes)
    : areas_{{{block, bytes}, {}, {}}}, ownBlock_(true) {}

MergeT::~MergeT() = default;

int MergeT::Merge(std::unique_ptr<MFileT> store) {
  merged_ = false;
  if (store != nullptr && store->RunCount() <= 1) {
    sourceCount_ = 0;
    AddSource(std::move(store), 0);
    merged_ = true;
    return 1;
  }
  if (!PrepareLastPass(std::move(store))) return 0;
  std::unique_ptr<MFileT> output(new (std::nothrow) MFileT);
  if (output == nullptr || !output->OpenForWriting(kOutputBufferBytes) ||
      !MergeLastPass(output.get()) || !DeleteSource()) {
    return 0;
  }
  AddSource(std::move(output), 0);
  merged_ = sources_[0].store->Close();
  return merged_;
}

int MergeT::AddSource(std::unique_ptr<MFileT> store, uint32_t first) {
  if (sourceCount_ == kMaxSources) return 0;
  sources_[sourceCount_++] = {std::move(store), first};
  return 1;
}

int MergeT::PrepareLastPass(std::unique_ptr<MFileT> store) {
  if (store == nullptr) return 0;
  AddSource(std::move(store), 0);
  return PrepareLastPass();
}

int MergeT::PrepareLastPass() {
  merged_ = false;
  if (sourceCount_ == 0 || !ObtainMemory() || !OpenSources()) return 0;
  const uint32_t fanIn = SliceCapacity();
  while (RunsLeft() > fanIn) {
    const uint32_t runs = RunsLeft();
    if (!MergePass(runs <= fanIn * fanIn ? LeadingRunsToMerge(runs, fanIn) : runs)) return 0;
  }
  return 1;
}

int MergeT::OpenSources() {
  for (uint32_t i = 0; i < sourceCount_; ++i) {
    MFileT& store = *sources_[i].store;
    if (!store.Close() || !store.OpenForReading(kInputBufferBytes)) return 0;
  }
  return 1;
}

// The fewest leading runs whose merge leaves at most fanIn runs in all: each merge step of s
// runs takes s - 1 away.
uint32_t MergeT::LeadingRunsToMerge(uint32_t runs, uint32_t fanIn) {
  const uint32_t excess = runs - fanIn;
  return excess + (excess + fanIn - 2) / (fanIn - 1);
}

int MergeT::MergeLastPass(MFileT* output) {
  const uint32_t runs = RunsLeft();
  if (runs > 1) ++passes_;
  uint32_t merged = 0;
  return MergeStep(output, 0, runs, &merged);
}

int MergeT::DeleteSource() {
  int deleted = 1;
  for (uint32_t i = 0; i < sourceCount_; ++i) {
    if (!DeleteStore(&sources_[i].store)) deleted = 0;
  }
  sourceCount_ = 0;
  return deleted;
}

// A store that is not there counts as deleted.
int MergeT::DeleteStore(std::unique_ptr<MFileT>* store) {
  if (*store == nullptr) return 1;
  if (!(*store)->Close() || !(*store)->ReleaseDirectory()) return 0;
  std::unique_ptr<FileClassT> data = (*store)->TakeDataFile();
  store->reset();
  return data != nullptr && data->Delete();
}

uint32_t MergeT::RunsLeft() const {
  uint32_t runs = 0;
  for (uint32_t i = 0; i < sourceCount_; ++i) {
    runs += sources_[i].store->RunCount() - sources_[i].first;
  }
  return runs;
}

std::unique_ptr<MFileT> MergeT::TakeMergedStore() {
  if (!merged_) return nullptr;
  merged_ = false;
  sourceCount_ = 0;
  return std::move(sources_[0].store);
}

// A missing buffer is replaced by a block of our own, as the word table did. Buffers too small
// to hold two reader slices could never reduce the number of runs; one block of our own then
// serves instead of them.
int MergeT::ObtainMemory() {
  if (ownBlock_) return SliceCapacity() >= 2;
  for (size_t i = 0; i < given_.size(); ++i) {
    areas_[i] = given_[i];
    if (given_[i].data != nullptr) continue;
    owned_[i].reset(new (std::nothrow) uint8_t[kFallbackBufferBytes]);
    if (owned_[i] == nullptr) return 0;
    areas_[i] = {owned_[i].get(), kFallbackBufferBytes};
  }
  if (SliceCapacity() >= 2) return 1;
  owned_[0].reset(new (std::nothrow) uint8_t[kFallbackBufferBytes]);
  if (owned_[0] == nullptr) return 0;
  areas_ = {{{owned_[0].get(), kFallbackBufferBytes}, {}, {}}};
  return 1;
}

uint32_t MergeT::SliceCapacity() const {
  uint32_t slices = 0;
  for (const Area& area : areas_) slices += area.size / kMinSliceBytes;
  return std::min(slices, kMaxFanIn);
}

// Reads the first count runs and writes a new store holding one run per merge step, which
// takes their place at the front; stores whose runs are all merged are deleted.
int MergeT::MergePass(uint32_t count) {
  ++passes_;
  std::unique_ptr<MFileT> output(new (std::nothrow) MFileT);
  if (output == nullptr || !output->OpenForWriting(kOutputBufferBytes)) return 0;
  for (uint32_t run = 0; run < count;) {
    uint32_t merged = 0;
    if (!MergeStep(output.get(), run, count, &merged)) return 0;
    run += merged;
  }
  if (!output->Close() || !output->OpenForReading(kInputBufferBytes)) return 0;
  DropMergedRuns(count);
  std::move_backward(sources_.begin(), sources_.begin() + sourceCount_,
                     sources_.begin() + sourceCount_ + 1);
  sources_[0] = {std::move(output), 0};
  ++sourceCount_;
  return 1;
}

// Takes the first count runs out of the sources; a store left without runs is deleted (one
// that cannot be is dropped all the same: its file goes when the store does).
void MergeT::DropMergedRuns(uint32_t count) {
  uint32_t emptied = 0;
  while (emptied < sourceCount_ && count > 0) {
    Source& source = sources_[emptied];
    const uint32_t left = source.store->RunCount() - source.first;
    if (count < left) {
      source.first += count;
      break;
    }
    count -= left;
    DeleteStore(&source.store);
    ++emptied;
  }
  std::move(sources_.begin() + emptied, sources_.begin() + sourceCount_, sources_.begin());
  sourceCount_ -= emptied;
}

int MergeT::MergeStep(MFileT* output, uint32_t firstRun, uint32_t endRun, uint32_t* merged) {
  const uint32_t fanIn = std::min(endRun - firstRun, SliceCapacity());
  *merged = fanIn;
  for (uint32_t i = 0; i < fanIn; ++i) {
    if (!FindRun(firstRun + i, &spans_[i])) return 0;
  }
  return MergeRuns(spans_.data(), fanIn, output);
}

// The place of run (counted over the sources' runs left) in its store's data file.
int MergeT::FindRun(uint32_t run, RunSpan* span) {
  for (uint32_t i = 0; i < sourceCount_; ++i) {
    MFileT& store = *sources_[i].store;
    const uint32_t left = store.RunCount() - sources_[i].first;
    if (run >= left) {
      run -= left;
      continue;
    }
    if (!store.ReadDirectoryEntry(sources_[i].first + run)) return 0;
    *span = {store.DataFile(), store.CurrentEntry().start, store.CurrentEntry().length};
    return 1;
  }
  return 0;
}

int MergeT::LastPassRuns(RunSpan* runs, uint32_t* count) {
  *count = RunsLeft();
  if (*count > kMaxFanIn) return 0;
  for (uint32_t i = 0; i < *count; ++i) {
    if (!FindRun(i, &runs[i])) return 0;
  }
  return 1;
}

// The runs of a last pass need not share one spread of keys (a text whose parts differ makes
// runs that differ), so no single run's middle serves for all: each run's middle key is
// weighed by the run's bytes, and the key where the weights reach half their sum is taken.
int MergeT::MiddleKey(uint8_t* key) {
  uint32_t count = 0;
  if (!LastPassRuns(spans_.data(), &count) || count == 0) return 0;
  std::unique_ptr<uint8_t[]> keys(
      new (std::nothrow) uint8_t[size_t{count} * RunT::kKeyBufferBytes]);
  if (keys == nullptr) return 0;
  struct Middle {
    const uint8_t* key;
    uint32_t bytes;
  };
  std::array<Middle, kMaxFanIn> middles;
  uint32_t found = 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* middle = keys.get() + size_t{i} * RunT::kKeyBufferBytes;
    const int read = RunMiddleKey(spans_[i], middle);
    if (read < 0) return 0;
    if (read == 0) continue;
    middles[found++] = {middle, spans_[i].length};
    total += spans_[i].length;
  }
  std::sort(middles.begin(), middles.begin() + found, [](const Middle& a, const Middle& b) {
    return CompareKeys(a.key, b.key) < 0;
  });
  uint64_t behind = 0;
  for (uint32_t i = 0; i < found; ++i) {
    behind += middles[i].bytes;
    if (2 * behind < total) continue;
    std::memcpy(key, middles[i].key, 1u + middles[i].key[0]);
    return 1;
  }
  return 0;
}

// Walks the keys and headers of run through a reader in the largest buffer, passing over the
// postings, until half its bytes are behind: 1 with the key reached, 0 for an empty run, -1
// when the run cannot be read.
int MergeT::RunMiddleKey(const RunSpan& run, uint8_t* key) {
  const Area& area = *std::max_element(
      areas_.begin(), areas_.end(), [](const Area& a, const Area& b) { return a.size < b.size; });
  RunT reader(area.data, area.size);
  reader.Attach(run.file, nullptr);
  int next = reader.SetRange(run.start, run.length, 0);
  uint64_t behind = 0;
  while (next > 0 && behind < run.length / 2) {
    std::memcpy(key, reader.Key(), 1u + reader.Key()[0]);
    behind += RunEntryHeader::kBytes + 1u + reader.Key()[0] + reader.Header().dataLength;
    next = reader.SkipPostings() ? reader.NextEntry() : 0;
  }
  if (next == 0) return -1;
  return behind > 0 ? 1 : 0;
}

void MergeT::LimitKeys(const uint8_t* from, const uint8_t* before) {
  from_ = from;
  before_ = before;
}

int MergeT::MergeRuns(const RunSpan* runs, uint32_t count, MFileT* output) {
  leaves_ = 1;
  while (leaves_ < count) leaves_ *= 2;
  tree_.fill(-1);
  int ok = PlaceReaders(output, runs, count);
  if (ok) {
    for (uint32_t node = leaves_ - 1; node >= 1; --node) {
      tree_[node] = Play(tree_[2 * node], tree_[2 * node + 1]);
    }
    ok = DrainTournament() && output->EndRun(kMergedRunTags);
  }
  std::for_each(readers_.begin(), readers_.begin() + count, [](auto& r) { r.reset(); });
  ++steps_;
  return ok;
}

// Shares the readers out one at a time to the buffer whose slices would stay largest, then
// cuts each buffer into equal slices, so that every slice has at least kMinSliceBytes.
int MergeT::PlaceReaders(MFileT* output, const RunSpan* runs, uint32_t fanIn) {
  std::array<uint32_t, 3> counts = {0, 0, 0};
  for (uint32_t r = 0; r < fanIn; ++r) {
    size_t best = areas_.size();
    for (size_t i = 0; i < areas_.size(); ++i) {
      if ((counts[i] + 1) * kMinSliceBytes > areas_[i].size) continue;
      if (best == areas_.size() ||
          areas_[i].size / (counts[i] + 1) > areas_[best].size / (counts[best] + 1)) {
        best = i;
      }
    }
    ++counts[best];
  }
  uint32_t reader = 0;
  for (size_t i = 0; i < areas_.size(); ++i) {
    if (counts[i] == 0) continue;
    const uint32_t sliceBytes = areas_[i].size / counts[i];
    for (uint32_t j = 0; j < counts[i]; ++j, ++reader) {
      if (!AddReader(output, areas_[i].data + j * sliceBytes, sliceBytes, runs[reader],
                     reader)) {
        return 0;
      }
    }
  }
  return 1;
}

// The run's place in the step is its ordinal, so that equal keys come out in run order.
int MergeT::AddReader(MFileT* output, uint8_t* slice, uint32_t sliceBytes, const RunSpan& run,
                      uint32_t reader) {
  readers_[reader].reset(new (std::nothrow) RunT(slice, sliceBytes));
  if (readers_[reader] == nullptr) return 0;
  RunT& r = *readers_[reader];
  r.Attach(run.file, output);
  r.LimitKeys(from_, before_);
  const int first = r.SetRange(run.start, run.length, reader);
  if (first == 0) return 0;
  if (first > 0) tree_[leaves_ + reader] = static_cast<int16_t>(reader);
  return 1;
}

// Each winner's header already covers every run whose current entry has its key; those runs
// then win one after another, in run order, and their postings follow the header.
int MergeT::DrainTournament() {
  while (tree_[1] >= 0) {
    RunT& winner = *readers_[tree_[1]];
    const uint32_t combined = winner.CombinedRuns();
    if (!winner.WriteMergedKey()) return 0;
    for (uint32_t i = 0; i < combined; ++i) {
      const int16_t index = tree_[1];
      RunT& run = *readers_[index];
      if (!run.CopyPostings()) return 0;
      const int next = run.NextEntry();
      if (next == 0) return 0;
      if (next < 0) tree_[leaves_ + index] = -1;
      Replay(index);
    }
  }
  return 1;
}

int16_t MergeT::Play(int16_t a, int16_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return readers_[a]->WinsOver(*readers_[b]) ? a : b;
}

void MergeT::Replay(uint32_t reader) {
  for (uint32_t node = (leaves_ + reader) / 2; node >= 1; node /= 2) {
    tree_[node] = Play(tree_[2 * node], tree_[2 * node + 1]);
  }
}

}  // namespace tessel
