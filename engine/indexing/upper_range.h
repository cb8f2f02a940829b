// UpperRangeT: the upper key range of a session's last merge pass, merged and encoded on two
// worker threads while the session's own thread encodes the lower range. A merge of the last
// pass's runs limited to the keys from a middle key on writes, through a pipe, to a second
// segment encoder, which logs the terms for the session's encoder to append after its own
// (IndexCompressorT::AppendTermsOf); where the key range is cut changes no byte of the
// segment.
//
// Owned by the session (IndexerT) for its last pass. Owns both workers, a block of reader
// slices (kSliceBytes a run, at most kMaxRuns runs), a pipe of kPipeBytes + kPipeReaderBytes,
// the merge's write block of kWriteBlockBytes, and the second encoder with its temporary
// files. The runs' files stay the session merge's, which reads them at the same time; both
// only make positioned reads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "indexing/merge.h"

namespace tessel {

class IndexCompressorT;
class MFileT;
class RunPipeT;

class UpperRangeT {
 public:
  static constexpr uint32_t kMaxRuns = 64;
  static constexpr uint32_t kSliceBytes = 8192;
  // The pipe from a merge to an encoder, as the session's own last pass has it.
  static constexpr uint32_t kPipeBytes = 131072;
  static constexpr uint32_t kPipeReaderBytes = 32768;
  static constexpr uint32_t kWriteBlockBytes = 65536;

  UpperRangeT();
  // Stops both workers and waits for them.
  ~UpperRangeT();
  UpperRangeT(const UpperRangeT&) = delete;
  UpperRangeT& operator=(const UpperRangeT&) = delete;

  // Starts merging runs[0, count) from key (length byte and bytes) on and encoding the terms
  // in mode. 1, or 0 when memory or a thread cannot be had (nothing runs then).
  int Start(const RunSpan* runs, uint32_t count, const uint8_t* key, uint32_t mode);
  // Makes both workers end early, after a failure of the session's own range.
  void Stop();
  // Waits for both workers: 0, or the status of the failure.
  int32_t Finish();
  // After Finish: the encoder that logged the terms.
  IndexCompressorT* Encoder() { return encoder_.get(); }

 private:
  int StartWorkers();

  std::array<uint8_t, 256> key_{};
  std::array<RunSpan, kMaxRuns> runs_;
  uint32_t count_ = 0;
  uint32_t mode_ = 0;
  std::unique_ptr<uint8_t[]> block_;
  std::unique_ptr<MergeT> merge_;
  std::unique_ptr<RunPipeT> pipe_;
  std::unique_ptr<MFileT> output_;
  std::unique_ptr<IndexCompressorT> encoder_;
  std::thread merging_;
  std::thread encoding_;
  int32_t status_ = 0;  // the encoder's; read once both workers are joined
};

}  // namespace tessel
