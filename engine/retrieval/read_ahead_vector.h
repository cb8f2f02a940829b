// ReadAheadVectorT: a word-level term vector read ahead of its cursor on a thread of its own, so
// that decoding a long list overlaps the set operation that walks it. The thread steps the
// source vector through its runs and copies the hits into a ring of kSlots blocks; the cursor
// steps through the oldest block while the thread fills the others. Each side spins briefly
// before it sleeps, so that a block handed over at once costs no system call, while a thread
// that shares its core with the other side or with another process soon gives it up. A
// failure of the source reaches the cursor where it occurred, after the hits before it.
//
// QueryProcessorT makes one for the longer operand of an AND, OR or NOT of two long word lists of
// comparable length, which it walks from end to end, and for the rarest operand of a phrase, whose
// hits it takes one after another. The source is borrowed: it must outlive the read-ahead vector
// and nothing else may touch it meanwhile. The thread ends with the list, or when the vector is
// destroyed.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "retrieval/hit.h"
#include "retrieval/query_vector_base.h"

namespace tessel {

class ReadAheadVectorT final : public QueryVectorBaseT {
 public:
  // Whether a list of this many entries is long enough to pay for a thread of its own.
  static bool Pays(uint32_t entries);
  // Tests make read-ahead vectors of short lists: lists of at least entries pay (0 restores the
  // standard length).
  static void SetLeastEntriesForTesting(uint32_t entries);

  // A vector standing on the source's current hit, or null when no thread or memory can be
  // had; the caller then walks the source itself. REQUIRES: source is a word-level term vector
  // that stands on a hit.
  static std::unique_ptr<ReadAheadVectorT> Start(QueryVectorBaseT* source);
  ~ReadAheadVectorT() override;

  // As a word-level term vector: stays on a hit at or after the target, answers the end on the
  // last hit, and stays on the last hit with 0 when no hit reaches the target.
  int32_t SkipTo(uint32_t record, uint32_t word) override;
  // 0 and nothing else: the list is read once.
  int32_t Rewind() override;

 private:
  static constexpr uint32_t kSlots = 4;
  // Blocks grow from the first to the largest, so that the cursor soon has hits to take and
  // later blocks are handed over seldom.
  static constexpr uint32_t kFirstBlockHits = 1024;
  static constexpr uint32_t kBlockHits = 8192;

  struct Block {
    std::unique_ptr<HitT[]> hits;
    uint32_t count = 0;
    // 0 when more hits follow, 1 when the list ends with the block, or the source's failure.
    int32_t end = 0;
  };

  explicit ReadAheadVectorT(QueryVectorBaseT* source);
  // Puts the cursor on the first hit of the next block: 0, or the end status of the block the
  // cursor is in, where it stays.
  int32_t NextBeyondAhead() override;

  // The thread's work: fills the blocks in turn until the list ends or fails, or it is stopped.
  void Produce();
  // Copies up to capacity of the source's hits from its current one on into block: the
  // block's end status.
  int32_t Fill(Block* block, uint32_t capacity);
  // Whether the cursor stands on the list's last hit, or on the hit before a failure.
  bool OnLastHit();
  // Returns once ready() holds, spinning first, then sleeping until the other side wakes it.
  template <typename Ready>
  void Await(Ready ready);
  // Wakes the other side when it sleeps.
  void Wake();

  QueryVectorBaseT* source_;
  std::array<Block, kSlots> blocks_;
  // Blocks the thread has filled, and the block the cursor is in: the thread fills block n
  // only when n < held_ + kSlots.
  alignas(64) std::atomic<uint64_t> filled_{0};
  alignas(64) std::atomic<uint64_t> held_{0};
  std::atomic<bool> stop_{false};
  // The cursor's alone: the next block to take, and the end status of the one it is in.
  uint64_t next_ = 0;
  int32_t end_ = 0;

  std::mutex lock_;
  std::condition_variable woken_;
  std::atomic<uint32_t> sleepers_{0};
  std::thread thread_;
};

}  // namespace tessel
