#include "retrieval/read_ahead_vector.h"

#include <algorithm>
#include <new>
#include <span>
#include <exception>

#include "retrieval/query_workers.h"
#include "tessel32.h"

namespace tessel {
namespace {

// Below this a list decodes in less time than a thread takes to start.
constexpr uint32_t kLeastEntries = 65536;
std::atomic<uint32_t> leastEntries{kLeastEntries};

// A microsecond or two of spinning. Longer spins gain nothing on idle cores and, on a core
// shared with the side waited for, keep it from running.
constexpr uint32_t kSpins = 64;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

// The thread would share the caller's core when the process may run on one alone.
bool ReadAheadVectorT::Pays(uint32_t entries) {
  return entries >= leastEntries.load(std::memory_order_relaxed) &&
         QueryWorkersT::UsableCores() > 1;
}

void ReadAheadVectorT::SetLeastEntriesForTesting(uint32_t entries) {
  leastEntries.store(entries == 0 ? kLeastEntries : entries, std::memory_order_relaxed);
}

ReadAheadVectorT::ReadAheadVectorT(QueryVectorBaseT* source)
    : QueryVectorBaseT(Kind::kTerm), source_(source) {
  entries_ = source->Entries();
  records_ = source->Records();
  hit_ = source->Current();
}

std::unique_ptr<ReadAheadVectorT> ReadAheadVectorT::Start(QueryVectorBaseT* source) {
  std::unique_ptr<ReadAheadVectorT> vector(new (std::nothrow) ReadAheadVectorT(source));
  if (!vector) return nullptr;
  for (Block& block : vector->blocks_) {
    block.hits.reset(new (std::nothrow) HitT[kBlockHits]);
    if (!block.hits) return nullptr;
  }
  try {
    vector->thread_ = std::thread([raw = vector.get()] { raw->Produce(); });
  } catch (const std::exception&) {
    // No thread, or no memory for one.
    return nullptr;
  }
  return vector;
}

ReadAheadVectorT::~ReadAheadVectorT() {
  if (!thread_.joinable()) return;
  stop_ = true;
  Wake();
  thread_.join();
}

// The cursor stands on a copy of the source's current hit until it takes the first block, so
// the thread starts after that hit.
void ReadAheadVectorT::Produce() {
  int32_t status = source_->Advance(1);
  for (uint64_t n = 0;; ++n) {
    Await([&] { return stop_ || n < held_ + kSlots; });
    if (stop_) return;
    Block& block = blocks_[n % kSlots];
    block.count = 0;
    const uint32_t capacity = std::min(kBlockHits, kFirstBlockHits << std::min<uint64_t>(n, 3));
    block.end = status == IX_OK ? Fill(&block, capacity) : status;
    filled_ = n + 1;
    Wake();
    if (block.end != IX_OK) return;
  }
}

int32_t ReadAheadVectorT::Fill(Block* block, uint32_t capacity) {
  while (block->count < capacity) {
    const std::span<const HitT> run = source_->Run();
    const size_t take = std::min<size_t>(run.size(), capacity - block->count);
    std::copy_n(run.data(), take, block->hits.get() + block->count);
    block->count += static_cast<uint32_t>(take);
    const int32_t status = source_->Advance(take);
    if (status != IX_OK) return status;
  }
  return IX_OK;
}

int32_t ReadAheadVectorT::NextBeyondAhead() {
  if (end_ != IX_OK) return end_;
  const uint64_t n = next_;
  Await([&] { return n < filled_; });
  const Block& block = blocks_[n % kSlots];
  end_ = block.end;
  // Only the first block can be empty: the list ended or failed right after its first hit.
  if (block.count == 0) return end_;
  current_ = block.hits.get();
  ahead_ = current_ + 1;
  aheadEnd_ = current_ + block.count;
  ++next_;
  held_ = n;
  Wake();
  return IX_OK;
}

// Before the cursor takes the first block, only that block tells whether the hit it stands on
// is the list's last.
bool ReadAheadVectorT::OnLastHit() {
  if (ahead_ != aheadEnd_) return false;
  if (next_ == 0 && end_ == IX_OK) {
    Await([&] { return filled_ > 0; });
    if (blocks_[0].count == 0) end_ = blocks_[0].end;
  }
  return end_ != IX_OK;
}

int32_t ReadAheadVectorT::SkipTo(uint32_t record, uint32_t word) {
  if (OnLastHit()) return end_;
  if (AtOrAfter(*current_, record, word)) return IX_OK;
  for (;;) {
    while (ahead_ != aheadEnd_) {
      current_ = ahead_++;
      if (AtOrAfter(*current_, record, word)) return IX_OK;
    }
    const int32_t status = NextBeyondAhead();
    if (status != IX_OK) return status == IX_END_OF_VECTOR ? IX_OK : status;
    if (AtOrAfter(*current_, record, word)) return IX_OK;
  }
}

int32_t ReadAheadVectorT::Rewind() { return IX_OK; }

template <typename Ready>
void ReadAheadVectorT::Await(Ready ready) {
  for (uint32_t spin = 0; spin < kSpins; ++spin) {
    if (ready()) return;
    Pause();
  }
  std::unique_lock<std::mutex> lock(lock_);
  ++sleepers_;
  woken_.wait(lock, ready);
  --sleepers_;
}

// The side that sleeps counts itself before it looks again under the lock, and the side that
// wakes it stores what it waits for before it looks at the count: one of them sees the other.
void ReadAheadVectorT::Wake() {
  if (sleepers_ == 0) return;
  std::lock_guard<std::mutex> lock(lock_);
  woken_.notify_all();
}

}  // namespace tessel
