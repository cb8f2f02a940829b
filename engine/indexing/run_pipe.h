// RunPipeT: hands the merged run from the merge, on a worker thread of the session, to the
// segment encoder on the caller's thread, so that merging and encoding overlap and the merged
// run never goes to disk. A ring of a fixed size carries the bytes: the writer waits while it
// is full, the reader while it is empty; the reader takes what has come in blocks into a
// buffer of its own, so that its many small reads take no lock. Either side can stop: the
// writer when it is done or has failed, the reader when encoding has failed, after which the
// writer's writes answer 0 at once.
//
// Owned by the session (IndexerT) for the last merge pass; written through a run store
// (MFileT) opened on it, read by IndexCompressorT as its MergedInputT.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "indexing/merged_input.h"

namespace tessel {

class RunPipeT : public MergedInputT {
 public:
  // The ring and the reader's buffer; IsValid tells whether they were obtained.
  RunPipeT(uint32_t ringBytes, uint32_t readerBytes);
  ~RunPipeT() override;
  RunPipeT(const RunPipeT&) = delete;
  RunPipeT& operator=(const RunPipeT&) = delete;

  int IsValid() const { return ring_ != nullptr && reader_ != nullptr; }

  // Writer: appends n bytes, waiting for room; 1, or 0 once the reader has stopped.
  int Write(const void* bytes, uint32_t n);
  // Writer: no more bytes come; complete tells whether they were all written.
  void CloseWriting(bool complete);

  // Reader.
  int Read(void* dest, uint32_t n) override;
  bool AtEnd() override;
  // Reader: takes no more bytes; the writer's waits end.
  void StopReading();
  // Reader, once AtEnd: whether the writer closed with every byte written.
  bool Complete();

 private:
  // Moves what the ring holds (waiting for at least one byte) into the reader's buffer; 0
  // when the writer closed and the ring is empty.
  int Refill();

  std::unique_ptr<uint8_t[]> ring_;
  uint32_t ringBytes_;
  std::unique_ptr<uint8_t[]> reader_;
  uint32_t readerBytes_;
  uint32_t readerNext_ = 0;  // first unread byte of the reader's buffer
  uint32_t readerEnd_ = 0;   // bytes in the reader's buffer

  std::mutex lock_;
  std::condition_variable changed_;
  uint32_t head_ = 0;  // first byte in the ring
  uint32_t held_ = 0;  // bytes in the ring
  bool writing_ = true;
  bool complete_ = false;
  bool reading_ = true;
};

}  // namespace tessel
