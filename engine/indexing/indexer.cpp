#include "indexing/indexer.h"

#include <array>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "indexing/background_merge.h"
#include "indexing/index_compressor.h"
#include "indexing/merge.h"
#include "indexing/run_builder.h"
#include "indexing/run_pipe.h"
#include "indexing/run_store.h"
#include "indexing/upper_range.h"
#include "indexing/word_ring.h"
#include "storage/file_class.h"

namespace tessel {
namespace {

// The extremes start beyond any real norm, so the first non-empty record sets both.
constexpr uint32_t kInitialLargestNormBits = 0x038F6DD4u;
constexpr uint32_t kInitialSmallestNormBits = 0x7F7D87D7u;

// Runs go to the run store in large sequential writes.
constexpr uint32_t kRunBufferBytes = 65536;
// The pipe from the merge to the encoder: its ring and the encoder's read buffer.
constexpr uint32_t kPipeBytes = UpperRangeT::kPipeBytes;
constexpr uint32_t kPipeReaderBytes = UpperRangeT::kPipeReaderBytes;
// The words on their way to the building thread: enough for the caller's thread to go on
// adding words while the building thread sorts and writes a run of the largest buffers.
constexpr uint32_t kWordRingBytes = 524288;
// Kinds of the word ring's entries.
constexpr uint8_t kWordEntry = 1;
constexpr uint8_t kSpecialWordEntry = 2;
constexpr uint8_t kTagsEntry = 3;
constexpr uint8_t kRecordEndEntry = 4;
// A last pass with fewer bytes of runs is not worth a second encoder.
constexpr uint64_t kSplitBytes = 262144;

std::atomic<IndexerT::Workers> workersForTesting{IndexerT::Workers::kWhereTheyPay};

bool KeepsRecordData(uint32_t mode) { return mode == WORD_MODE || mode == IDF_MODE; }

// Starts work on *thread; false when no thread can be had.
template <class Work>
bool StartWorker(std::thread* thread, Work work) {
  try {
    *thread = std::thread(std::move(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

IndexerT::IndexerT()
    : largestNorm_(std::bit_cast<float>(kInitialLargestNormBits)),
      smallestNorm_(std::bit_cast<float>(kInitialSmallestNormBits)) {}

IndexerT::~IndexerT() {
  handle_.tag = 0;
  StopBuilding();
}

void IndexerT::SetWorkersForTesting(Workers workers) { workersForTesting = workers; }

int32_t IndexerT::CreateTemporary(TemporaryFile* file) {
  *file = NewTemporaryFile();
  if (!*file || !(*file)->Status()) return IX_ERR_MEMORY;
  if (!OpenForWriting(file->get(), 8192)) return IX_ERR_OPEN;
  return IX_OK;
}

int32_t IndexerT::Initialise(uint32_t mode, void* buffer1, int32_t size1, void* buffer2,
                             int32_t size2, void* buffer3, int32_t size3) {
  if (mode != RECORD_MODE && !KeepsRecordData(mode)) return IX_ERR_NOT_INDEXING;
  mode_ = mode;
  const Workers workers = workersForTesting;
  backgroundMerge_ = workers != Workers::kNone;
  splitBytes_ = workers == Workers::kNone     ? UINT64_MAX
                : workers == Workers::kAlways ? 1
                                              : kSplitBytes;
  store_.reset(new (std::nothrow) MFileT());
  if (!store_ || !store_->IsValid()) return IX_ERR_MEMORY;
  if (!store_->OpenForWriting(kRunBufferBytes)) return IX_ERR_GENERAL;
  if (KeepsRecordData(mode)) {
    int32_t status = CreateTemporary(&norms_);
    if (status == IX_OK) status = CreateTemporary(&wordCounts_);
    if (status != IX_OK) return status == IX_ERR_MEMORY ? status : IX_ERR_OPEN;
  }
  table_.reset(new (std::nothrow) RunBuilderT(static_cast<int>(mode), buffer1, size1, buffer2,
                                              size2, buffer3, size3, norms_.get(),
                                              &largestNorm_, &smallestNorm_, store_.get()));
  // A table without its memory would drop every word while reporting success.
  if (!table_ || !table_->IsValid()) return IX_ERR_MEMORY;
  merger_.reset(new (std::nothrow) MergeT(buffer1, size1, buffer2, size2, buffer3, size3));
  compressor_.reset(new (std::nothrow) IndexCompressorT());
  if (!merger_ || !compressor_) return IX_ERR_MEMORY;
  if (workers != Workers::kNone) StartBuilding();
  accepting_ = true;
  return IX_OK;
}

int32_t IndexerT::Fail(int32_t status) {
  accepting_ = false;
  return status;
}

int32_t IndexerT::IndexWord(const WordKey& word, int32_t special) {
  const bool isSpecial = (special & 1) != 0;
  int32_t status = IX_OK;
  if (ring_ == nullptr) {
    status = AddWord(word.characters, word.length, isSpecial, word.runTags);
  } else {
    status = SendTags(word.runTags);
    if (status == IX_OK) {
      status = ring_->Put(isSpecial ? kSpecialWordEntry : kWordEntry, word.characters,
                          word.length);
    }
  }
  return status == IX_OK ? IX_OK : Fail(status);
}

// Run tags go to the building thread only when they change.
int32_t IndexerT::SendTags(const uint32_t tags[4]) {
  if (std::equal(tags, tags + 4, sentTags_.begin())) return IX_OK;
  std::copy_n(tags, 4, sentTags_.begin());
  return ring_->Put(kTagsEntry, reinterpret_cast<const uint8_t*>(sentTags_.data()),
                    sizeof sentTags_);
}

// An entry of the word ring, on the building thread.
int32_t IndexerT::TakeEntry(uint8_t kind, const uint8_t* bytes, uint8_t length) {
  switch (kind) {
    case kWordEntry:
    case kSpecialWordEntry:
      return AddWord(bytes, length, kind == kSpecialWordEntry, takenTags_.data());
    case kTagsEntry:
      std::memcpy(takenTags_.data(), bytes, sizeof takenTags_);
      return IX_OK;
    case kRecordEndEntry:
      return CloseRecord(takenTags_.data());
    default:
      return IX_ERR_GENERAL;
  }
}

// A word that the table stored is never added again, even when the table answers full: the
// run is written and the next word starts the new one.
int32_t IndexerT::AddWord(const uint8_t* characters, uint8_t length, bool special,
                          const uint32_t tags[4]) {
  bool stored = false;
  int answer = table_->Add(characters, length, special, &stored);
  if (answer == RunBuilderT::kFull && !stored) {
    const int32_t status = WriteRun(tags, false);
    if (status != IX_OK) return status;
    answer = table_->Add(characters, length, special, &stored);
    if (answer == RunBuilderT::kFull && !stored) return IX_ERR_GENERAL;
  }
  if (answer == RunBuilderT::kFull) {
    const int32_t status = WriteRun(tags, false);
    if (status != IX_OK) return status;
  }
  ++wordsInRecord_;
  return IX_OK;
}

int32_t IndexerT::WriteRun(const uint32_t tags[4], bool sessionEnds) {
  const int32_t status = table_->WriteRun(tags, sessionEnds);
  // The last run closes the store: a merge not started by then has nothing to gain.
  if (status != IX_OK || (sessionEnds && background_ == nullptr)) return status;
  return AnnounceRuns();
}

// Hands the store's runs over to the background merge in a group of their own whenever it
// holds a group's worth, starting it the first time, so that the group can be merged and
// deleted while the store goes on in new files. A failure of its worker becomes this
// session's.
int32_t IndexerT::AnnounceRuns() {
  if (!backgroundMerge_ || store_->RunCount() != BackgroundMergeT::kFanIn) return IX_OK;
  if (background_ == nullptr) {
    StartBackgroundMerge();
    if (background_ == nullptr) return IX_OK;
  }
  std::unique_ptr<MFileT> group = store_->SplitOff();
  if (group == nullptr) return IX_ERR_WRITE;
  runsSplitOff_ += BackgroundMergeT::kFanIn;
  return background_->TakeGroup(std::move(group));
}

// Without the memory or a thread for it, the session merges everything at its end instead.
void IndexerT::StartBackgroundMerge() {
  background_.reset(new (std::nothrow) BackgroundMergeT);
  if (background_ != nullptr && !background_->Start()) background_.reset();
  backgroundMerge_ = background_ != nullptr;
}

// A record without words counts as one word, so that every record has a word count of at
// least 1 in the record table.
int32_t IndexerT::CloseWordCount() {
  const uint32_t count = wordsInRecord_ == 0 ? 1 : wordsInRecord_;
  wordsInRecord_ = 0;
  if (!KeepsRecordData(mode_)) return IX_OK;
  return wordCounts_->WriteU32(count) ? IX_OK : IX_ERR_WRITE;
}

// Record numbers are 32-bit: the last one is refused rather than wrapped to 0, and the
// session goes on in the record it is in.
int32_t IndexerT::IncrementRecord(const WordKey& word) {
  if (recordCounter_ == UINT32_MAX) return IX_ERR_WRITE;
  int32_t status = IX_OK;
  if (ring_ == nullptr) {
    status = CloseRecord(word.runTags);
  } else {
    status = SendTags(word.runTags);
    if (status == IX_OK) status = ring_->Put(kRecordEndEntry, nullptr, 0);
  }
  if (status != IX_OK) return Fail(status);
  ++recordCounter_;
  return IX_OK;
}

int32_t IndexerT::CloseRecord(const uint32_t tags[4]) {
  int32_t status = table_->CloseRecord(tags);
  if (status == IX_OK) status = AnnounceRuns();
  return status == IX_OK ? CloseWordCount() : status;
}

int32_t IndexerT::Finish(const WordKey& word) {
  accepting_ = false;
  int32_t status = StopBuilding();
  if (status == IX_OK) status = table_->CloseLastRecord();
  if (status == IX_OK) status = CloseWordCount();
  if (status == IX_OK) status = WriteRun(word.runTags, true);
  table_.reset();
  if (status == IX_OK) status = MergeAndEncode();
  if (status == IX_OK) status = BuildSegment();
  return status;
}

// The words and record ends are built on a thread of their own, so that the caller's thread
// only hands them over; without a thread the caller's thread builds them.
void IndexerT::StartBuilding() {
  ring_.reset(new (std::nothrow) WordRingT(kWordRingBytes));
  if (ring_ == nullptr || !ring_->IsValid() ||
      !StartWorker(&builder_, [this] {
        builderStatus_ = ring_->Drain([this](uint8_t kind, const uint8_t* bytes,
                                             uint8_t length) {
          return TakeEntry(kind, bytes, length);
        });
      })) {
    ring_.reset();
  }
}

// Waits until the building thread has taken every entry handed over: 0 or its failure.
int32_t IndexerT::StopBuilding() {
  if (ring_ == nullptr) return IX_OK;
  ring_->Close();
  builder_.join();
  ring_.reset();
  return builderStatus_;
}

// The merge's last pass runs on a worker thread and hands the merged run to the encoder on
// this one through a pipe; a failure on either side stops the other, and the worker's
// failure comes back as this session's status once it has ended. When the pass is large,
// its upper key range is merged and encoded on two more workers at the same time and its
// terms are appended after this thread's.
int32_t IndexerT::MergeAndEncode() {
  runsWritten_ = runsSplitOff_ + store_->RunCount();
  if (background_ != nullptr) {
    const int32_t status = background_->Finish();
    if (status != IX_OK) return status;
    background_->HandOver(merger_.get());
    background_.reset();
  }
  if (!merger_->AddSource(std::move(store_), 0) || !merger_->PrepareLastPass()) {
    return IX_ERR_GENERAL;
  }
  if (wordCounts_ && !wordCounts_->Close()) return IX_ERR_CLOSE;
  std::unique_ptr<RunPipeT> pipe(new (std::nothrow) RunPipeT(kPipeBytes, kPipeReaderBytes));
  std::unique_ptr<MFileT> output(new (std::nothrow) MFileT);
  if (!pipe || !pipe->IsValid() || !output || !output->OpenForPipe(pipe.get(), kRunBufferBytes)) {
    return IX_ERR_MEMORY;
  }
  std::unique_ptr<UpperRangeT> upper = StartUpperRange();
  std::thread worker;
  if (!StartWorker(&worker, [this, &pipe, &output] {
        pipe->CloseWriting(merger_->MergeLastPass(output.get()) != 0);
      })) {
    return IX_ERR_MEMORY;
  }
  int32_t status = compressor_->BeginSegmentData(wordCounts_.get(), norms_.get(), mode_,
                                                 recordCounter_, smallestNorm_, largestNorm_);
  if (status == IX_OK) status = compressor_->EncodeTermsFrom(pipe.get());
  pipe->StopReading();
  worker.join();
  if (status == IX_OK && !pipe->Complete()) status = IX_ERR_GENERAL;
  if (upper != nullptr) status = AppendUpperRange(upper.get(), status);
  if (status == IX_OK) status = compressor_->FinishTerms();
  mergePasses_ = merger_->Passes();
  if (status == IX_OK && !merger_->DeleteSource()) status = IX_ERR_DELETE;
  merger_.reset();
  return status;
}

// Splits the last pass at a middle key when it has enough to encode; null when it does not,
// or when memory or threads for the split are missing. The session's merge then keeps to the
// keys before the middle one.
std::unique_ptr<UpperRangeT> IndexerT::StartUpperRange() {
  std::array<RunSpan, MergeT::kMaxFanIn> runs;
  uint32_t count = 0;
  if (splitBytes_ == UINT64_MAX || !merger_->LastPassRuns(runs.data(), &count) ||
      count > UpperRangeT::kMaxRuns) {
    return nullptr;
  }
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < count; ++i) bytes += runs[i].length;
  if (bytes < splitBytes_ || !merger_->MiddleKey(splitKey_.data())) return nullptr;
  std::unique_ptr<UpperRangeT> upper(new (std::nothrow) UpperRangeT);
  if (upper == nullptr || !upper->Start(runs.data(), count, splitKey_.data(), mode_)) {
    return nullptr;
  }
  merger_->LimitKeys(nullptr, splitKey_.data());
  return upper;
}

int32_t IndexerT::AppendUpperRange(UpperRangeT* upper, int32_t status) {
  if (status != IX_OK) upper->Stop();
  const int32_t upperStatus = upper->Finish();
  if (status != IX_OK) return status;
  if (upperStatus != IX_OK) return upperStatus;
  return compressor_->AppendTermsOf(upper->Encoder());
}

int32_t IndexerT::BuildSegment() {
  if (wordCounts_ && !wordCounts_->Delete()) return IX_ERR_DELETE;
  wordCounts_.reset();
  int32_t status = CreateTemporary(&segment_);
  if (status != IX_OK) return status;
  status = compressor_->WriteSegmentHeader(segment_.get());
  if (status == IX_OK) status = compressor_->AppendSegmentBody();
  if (status == IX_OK) status = compressor_->RewriteSegmentHeader();
  if (status == IX_OK && !segment_->Close()) status = IX_ERR_CLOSE;
  return status;
}

TemporaryFile IndexerT::TakeSegmentFile() { return std::move(segment_); }

}  // namespace tessel
