/*
 * Bytes are copied twice, into the ring by the writer and out of it in blocks by the reader, under
 * one mutex whose condition variable serves both directions. Each change of the ring's fill or of
 * a stop flag notifies it. The reader's buffer and its two indices belong to the reading thread
 * alone, so Read and AtEnd lock only through Refill.
 */
#include "indexing/run_pipe.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tessel {

RunPipeT::RunPipeT(uint32_t ringBytes, uint32_t readerBytes)
    : ring_(new (std::nothrow) uint8_t[ringBytes]),
      ringBytes_(ringBytes),
      reader_(new (std::nothrow) uint8_t[readerBytes]),
      readerBytes_(readerBytes) {}

RunPipeT::~RunPipeT() = default;

int RunPipeT::Write(const void* bytes, uint32_t n) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  std::unique_lock<std::mutex> hold(lock_);
  while (n > 0) {
    changed_.wait(hold, [this] { return held_ < ringBytes_ || !reading_; });
    if (!reading_) return 0;
    // With a ring of 8, head_ 6 and held_ 1, tail is 7: one byte fills the end and the next turn
    // goes on at 0.
    const uint32_t tail = (head_ + held_) % ringBytes_;
    const uint32_t part = std::min({n, ringBytes_ - held_, ringBytes_ - tail});
    std::memcpy(ring_.get() + tail, from, part);
    held_ += part;
    from += part;
    n -= part;
    changed_.notify_all();
  }
  return 1;
}

void RunPipeT::CloseWriting(bool complete) {
  std::lock_guard<std::mutex> hold(lock_);
  writing_ = false;
  complete_ = complete;
  changed_.notify_all();
}

int RunPipeT::Refill() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return held_ > 0 || !writing_; });
  // Bytes still in the ring after CloseWriting are delivered first. The indices stay equal here,
  // so AtEnd keeps answering true.
  if (held_ == 0) return 0;
  readerEnd_ = 0;
  while (held_ > 0 && readerEnd_ < readerBytes_) {
    const uint32_t part = std::min({held_, ringBytes_ - head_, readerBytes_ - readerEnd_});
    std::memcpy(reader_.get() + readerEnd_, ring_.get() + head_, part);
    head_ = (head_ + part) % ringBytes_;
    held_ -= part;
    readerEnd_ += part;
  }
  readerNext_ = 0;
  changed_.notify_all();
  return 1;
}

int RunPipeT::Read(void* dest, uint32_t n) {
  auto* to = static_cast<uint8_t*>(dest);
  while (n > 0) {
    // On a 0, dest may already hold part of the n bytes, and those are consumed.
    if (readerNext_ == readerEnd_ && !Refill()) return 0;
    const uint32_t part = std::min(n, readerEnd_ - readerNext_);
    std::memcpy(to, reader_.get() + readerNext_, part);
    readerNext_ += part;
    to += part;
    n -= part;
  }
  return 1;
}

bool RunPipeT::AtEnd() { return readerNext_ == readerEnd_ && !Refill(); }

void RunPipeT::StopReading() {
  std::lock_guard<std::mutex> hold(lock_);
  reading_ = false;
  changed_.notify_all();
}

bool RunPipeT::Complete() {
  std::lock_guard<std::mutex> hold(lock_);
  return !writing_ && complete_;
}

}  // namespace tessel
