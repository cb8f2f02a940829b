/*
 * Passes entries from one writing thread to one reading thread through a staging block and a ring.
 * Bytes are copied without the lock and become visible to the reader when Publish advances
 * handedOver_ under it; the reader returns space by advancing taken_. Both counters only grow, so
 * their difference is the space in use.
 */
#include "indexing/word_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tessel {

// The smallest permitted ring, 515 bytes, gives a stage of 257, just enough for the longest entry
// of 2 + 255 bytes.
WordRingT::WordRingT(uint32_t bytes)
    : ring_(new (std::nothrow) uint8_t[bytes]),
      bytes_(bytes),
      stageBytes_(std::min(kBlockBytes, bytes / 2)),
      stage_(new (std::nothrow) uint8_t[stageBytes_]) {}

WordRingT::~WordRingT() = default;

int32_t WordRingT::Put(uint8_t kind, const uint8_t* bytes, uint8_t length) {
  const uint32_t size = 2u + length;
  if (staged_ + size > stageBytes_) {
    if (const int32_t status = HandOverStage(); status != 0) return status;
  }
  uint8_t* entry = stage_.get() + staged_;
  entry[0] = kind;
  entry[1] = length;
  if (length > 0) std::memcpy(entry + 2, bytes, length);
  staged_ += size;
  return 0;
}

// A block never straddles the ring's end: the rest of the ring is passed over instead.
int32_t WordRingT::HandOverStage() {
  // In a ring of 65536 bytes, a block of 16384 at offset 60000 does not fit: kWrap is put there,
  // 5536 bytes are passed over and the block goes to offset 0.
  if (writeOffset_ + staged_ > bytes_) {
    if (const int32_t status = WaitForRoom(bytes_ - writeOffset_); status != 0) return status;
    ring_[writeOffset_] = kWrap;
    written_ += bytes_ - writeOffset_;
    writeOffset_ = 0;
  }
  if (const int32_t status = WaitForRoom(staged_); status != 0) return status;
  std::memcpy(ring_.get() + writeOffset_, stage_.get(), staged_);
  written_ += staged_;
  writeOffset_ = NextOffset(writeOffset_, staged_, bytes_);
  staged_ = 0;
  std::lock_guard<std::mutex> hold(lock_);
  return Publish();
}

int32_t WordRingT::Publish() {
  handedOver_ = written_;
  if (readerWaits_) changed_.notify_all();
  return status_;
}

// A full ring is refilled only once the reader has emptied half of it, so that the two sides
// wake each other seldom.
int32_t WordRingT::WaitForRoom(uint32_t bytes) {
  // knownTaken_ can only lag behind taken_, so this check without the lock may underestimate the
  // room but never overestimate it.
  if (bytes_ - (written_ - knownTaken_) >= bytes) return 0;
  std::unique_lock<std::mutex> hold(lock_);
  // Skipped bytes may not be handed over yet; without this the reader could sleep while the writer
  // waits for them to be freed.
  Publish();
  const uint64_t wanted = std::max<uint64_t>(bytes, bytes_ / 2);
  writerWaits_ = true;
  changed_.wait(hold, [&] { return bytes_ - (written_ - taken_) >= wanted || status_ != 0; });
  writerWaits_ = false;
  knownTaken_ = taken_;
  return status_;
}

void WordRingT::Close() {
  if (staged_ > 0) HandOverStage();
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  Publish();
}

bool WordRingT::GiveBackAndWait(uint64_t at, uint64_t* end) {
  std::unique_lock<std::mutex> hold(lock_);
  taken_ = at;
  if (writerWaits_) changed_.notify_all();
  readerWaits_ = true;
  changed_.wait(hold, [&] { return handedOver_ > at || closed_; });
  readerWaits_ = false;
  *end = handedOver_;
  // Bytes handed over before closing are still delivered, because closed_ alone does not make this
  // false.
  return handedOver_ > at;
}

void WordRingT::GiveBack(uint64_t at) {
  std::lock_guard<std::mutex> hold(lock_);
  taken_ = at;
  if (writerWaits_) changed_.notify_all();
}

int32_t WordRingT::Fail(int32_t status) {
  std::lock_guard<std::mutex> hold(lock_);
  status_ = status;
  changed_.notify_all();
  return status;
}

}  // namespace tessel
