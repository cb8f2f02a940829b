// WordRingT: carries the words and record ends that a session's caller adds to the thread that
// builds the session's runs, so that the caller's own work (reading and scanning its text) overlaps
// the indexing. A ring of a fixed size holds them as entries of a kind byte, a length byte and that
// many bytes; the caller's side gathers its entries in a block of its own (kBlockBytes, or half the
// ring when that is less) and copies each full block into the ring at once, so that its stores do
// not wait one by one on lines the other side has read; it hands each block over as it copies it
// and, when the ring is full, waits until half of it is free again; the building side waits while
// it is empty and gives back what it has taken block by block. Each side wakes the other only when
// it waits. A failure of the building side stops it and reaches the caller when it next hands over.
//
// Owned by the session (IndexerT); one thread writes, one other reads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tessel {

class WordRingT {
 public:
  static constexpr uint32_t kBlockBytes = 16384;

  // REQUIRES: bytes > 2 * 257, so that the longest entry and a wrap always fit.
  explicit WordRingT(uint32_t bytes);
  ~WordRingT();
  WordRingT(const WordRingT&) = delete;
  WordRingT& operator=(const WordRingT&) = delete;

  int IsValid() const { return ring_ != nullptr && stage_ != nullptr; }

  // Writer: appends the entry kind (not 0), length, bytes. 0, or the status of the reader's
  // failure.
  int32_t Put(uint8_t kind, const uint8_t* bytes, uint8_t length);
  // Writer: hands everything over; the reader ends once it has taken it.
  void Close();

  // Reader: calls take(kind, bytes, length) for every entry, in order, until the writer has
  // closed and all is taken, or take answers a nonzero status, which ends the reading and is
  // kept for the writer. Returns that status, or 0.
  template <class Take>
  int32_t Drain(Take take);

 private:
  static constexpr uint8_t kWrap = 0;  // the entries go on at the ring's start

  // Where the entry after one of size bytes at offset starts: the ring's offsets follow the
  // bytes written without a division for every entry.
  static uint32_t NextOffset(uint32_t offset, uint32_t size, uint32_t bytes) {
    return offset + size == bytes ? 0 : offset + size;
  }

  // Copies the staged entries into the ring and hands them over: 0, or the reader's status.
  int32_t HandOverStage();
  // REQUIRES: lock_ held. Hands over what is written; the reader's status.
  int32_t Publish();
  int32_t WaitForRoom(uint32_t bytes);
  // Gives back the bytes before at and waits for more than that to be handed over; false once
  // the writer has closed with nothing more.
  bool GiveBackAndWait(uint64_t at, uint64_t* end);
  void GiveBack(uint64_t at);
  int32_t Fail(int32_t status);

  std::unique_ptr<uint8_t[]> ring_;
  uint32_t bytes_;
  // The writer's entries gather here, in memory the reader never touches, and go into the
  // ring a block at a time.
  uint32_t stageBytes_;
  std::unique_ptr<uint8_t[]> stage_;
  // The writer's alone, on a cache line of their own.
  alignas(64) uint64_t written_ = 0;
  uint32_t writeOffset_ = 0;  // written_ % bytes_
  uint64_t knownTaken_ = 0;   // taken_ when last looked at
  uint32_t staged_ = 0;       // bytes of entries in stage_

  alignas(64) std::mutex lock_;
  std::condition_variable changed_;
  uint64_t handedOver_ = 0;
  uint64_t taken_ = 0;
  bool closed_ = false;
  bool readerWaits_ = false;
  bool writerWaits_ = false;
  int32_t status_ = 0;
};

template <class Take>
int32_t WordRingT::Drain(Take take) {
  const uint8_t* const ring = ring_.get();
  const uint32_t bytes = bytes_;
  uint64_t at = 0;
  uint32_t offset = 0;  // at % bytes
  uint64_t end = 0;
  uint64_t givenBack = 0;
  while (GiveBackAndWait(at, &end)) {
    givenBack = at;
    while (at < end) {
      const uint8_t* entry = ring + offset;
      if (entry[0] == kWrap) {
        at += bytes - offset;
        offset = 0;
        continue;
      }
      const int32_t status = take(entry[0], entry + 2, entry[1]);
      if (status != 0) return Fail(status);
      at += 2u + entry[1];
      offset = NextOffset(offset, 2u + entry[1], bytes);
      if (at - givenBack >= kBlockBytes) {
        GiveBack(at);
        givenBack = at;
      }
    }
  }
  return 0;
}

}  // namespace tessel
