/*
 * Runs a key-limited merge and an encoder side by side, joined by a pipe. Start copies its input,
 * builds the whole chain and only then launches the threads; merged runs pass through the output
 * store into the pipe, from which the encoder reads. Finish joins both threads before it settles
 * the status.
 */
#include "indexing/upper_range.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "indexing/index_compressor.h"
#include "indexing/run_pipe.h"
#include "indexing/run_store.h"
#include "tessel32.h"

namespace tessel {

static_assert(UpperRangeT::kSliceBytes >= MergeT::kMinSliceBytes);

UpperRangeT::UpperRangeT() = default;

UpperRangeT::~UpperRangeT() {
  Stop();
  Finish();
}

int UpperRangeT::Start(const RunSpan* runs, uint32_t count, const uint8_t* key, uint32_t mode) {
  if (count == 0 || count > kMaxRuns) return 0;
  // The length byte is at most 255, so the copy fits the 256 bytes of key_.
  std::copy_n(key, 1u + key[0], key_.begin());
  std::copy_n(runs, count, runs_.begin());
  count_ = count;
  mode_ = mode;
  const uint32_t blockBytes = count * kSliceBytes;
  block_.reset(new (std::nothrow) uint8_t[blockBytes]);
  if (block_ == nullptr) return 0;
  merge_.reset(new (std::nothrow) MergeT(block_.get(), blockBytes));
  pipe_.reset(new (std::nothrow) RunPipeT(kPipeBytes, kPipeReaderBytes));
  output_.reset(new (std::nothrow) MFileT);
  encoder_.reset(new (std::nothrow) IndexCompressorT());
  if (merge_ == nullptr || pipe_ == nullptr || !pipe_->IsValid() || output_ == nullptr ||
      !output_->OpenForPipe(pipe_.get(), kWriteBlockBytes) || encoder_ == nullptr) {
    return 0;
  }
  merge_->LimitKeys(key_.data(), nullptr);
  return StartWorkers();
}

// The encoder stops reading once it is done, so that a merge it left behind ends too.
int UpperRangeT::StartWorkers() {
  try {
    merging_ = std::thread([this] {
      pipe_->CloseWriting(merge_->MergeRuns(runs_.data(), count_, output_.get()) != 0);
    });
    encoding_ = std::thread([this] {
      status_ = encoder_->LogTermsFrom(pipe_.get(), mode_);
      pipe_->StopReading();
    });
  } catch (const std::system_error&) {
    // The first thread may already be running when the second cannot be created. It must be
    // stopped and joined, since destroying a joinable std::thread ends the process.
    Stop();
    Finish();
    return 0;
  }
  return 1;
}

void UpperRangeT::Stop() {
  if (pipe_ != nullptr) pipe_->StopReading();
}

int32_t UpperRangeT::Finish() {
  if (merging_.joinable()) merging_.join();
  if (encoding_.joinable()) encoding_.join();
  // The encoder's own failure takes precedence; an incomplete pipe turns only a successful status
  // into an error.
  if (status_ == IX_OK && pipe_ != nullptr && !pipe_->Complete()) status_ = IX_ERR_GENERAL;
  return status_;
}

}  // namespace tessel
