/*
 * Keeps the process-wide record of which addresses are live handles, and delays the reuse of freed
 * ones. Add and Remove alter the live map and raise a change count, which makes the answers
 * threads remember stale; the next lookup then reads the map under the mutex. NewHandleBlock
 * passes over addresses still in the ring of recent handles, while Quarantine holds back freed
 * vector blocks, which it recognises only if Remove ran first.
 */
#include "api/handle_registry.h"

#include <algorithm>
#include <array>

namespace tessel {

void HandleRegistryT::Add(const void* handle, HandleKind kind, const void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind == HandleKind::kSession) {
    // Erased before the insert below: afterwards the new session would match the same owner and go
    // too.
    std::erase_if(live_, [owner](const auto& entry) {
      return entry.second.kind == HandleKind::kSession && entry.second.owner == owner;
    });
  }
  live_[handle] = Entry{kind, owner};
  Changed();
  ++recentCounts_[handle];
  if (recent_.size() < kRecentHandles) {
    recent_.push_back(handle);
    return;
  }
  // The ring is full, so its oldest slot is reused. Each address in the ring has a count, so find
  // succeeds; one standing there twice drops from 2 to 1 and stays recent.
  const auto left = recentCounts_.find(recent_[next_]);
  if (--left->second == 0) recentCounts_.erase(left);
  recent_[next_] = handle;
  next_ = (next_ + 1) % kRecentHandles;
}

void HandleRegistryT::Remove(const void* handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = live_.find(handle);
  // Read before the erase, which loses the kind; Quarantine later looks for the address in
  // retired_.
  if (it != live_.end() && it->second.kind == HandleKind::kVector) retired_.insert(handle);
  live_.erase(handle);
  std::erase_if(live_, [handle](const auto& entry) {
    return entry.second.kind == HandleKind::kSession && entry.second.owner == handle;
  });
  Changed();
}

// The changes are read under the lock with the answer, so that a change made after it makes
// the answer stale. An answer taken just before another thread removes the handle is as
// stale as one taken under the lock and used after it.
template <typename Lookup>
const void* HandleRegistryT::Remembered(Answer* answer, const void* handle, Lookup lookup) const {
  // changes_ starts at 1 and a fresh Answer holds 0, so a thread's first question is looked up,
  // even about null.
  if (Current(*answer, handle)) return answer->value;
  std::lock_guard<std::mutex> lock(mutex_);
  *answer = Answer{changes_.load(std::memory_order_relaxed), handle, lookup()};
  return answer->value;
}

constinit thread_local std::array<HandleRegistryT::Answer, 3> HandleRegistryT::heldAnswers_;
constinit thread_local HandleRegistryT::Answer HandleRegistryT::ownerAnswer_;

bool HandleRegistryT::HoldsAfresh(const void* handle, HandleKind kind) const {
  Answer* answer = &heldAnswers_[static_cast<size_t>(kind)];
  return Remembered(answer, handle, [&] { return HoldsLocked(handle, kind) ? handle : nullptr; }) !=
         nullptr;
}

bool HandleRegistryT::HoldsLocked(const void* handle, HandleKind kind) const {
  if (handle == nullptr) return false;
  const auto it = live_.find(handle);
  return it != live_.end() && it->second.kind == kind;
}

const void* HandleRegistryT::OwnerOfAfresh(const void* session) const {
  return Remembered(&ownerAnswer_, session, [&] { return OwnerOfLocked(session); });
}

const void* HandleRegistryT::OwnerOfLocked(const void* session) const {
  if (!HoldsLocked(session, HandleKind::kSession)) return nullptr;
  // The entry was found under the lock the caller still holds, so at cannot throw.
  const void* owner = live_.at(session).owner;
  return HoldsLocked(owner, HandleKind::kManager) ? owner : nullptr;
}

bool HandleRegistryT::RecentlyHanded(const void* address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recentCounts_.contains(address);
}

void HandleRegistryT::Quarantine(void* block) {
  void* released = block;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A block that was never a vector handle has no stale handles to fear.
    if (retired_.erase(block) != 0) {
      if (quarantined_.size() < kRecentHandles) {
        quarantined_.push_back(block);
        return;
      }
      // With 256 blocks waiting, the 257th takes slot 0 and the block there, the longest held, is
      // released once the lock is dropped.
      std::swap(released, quarantined_[nextQuarantined_]);
      nextQuarantined_ = (nextQuarantined_ + 1) % kRecentHandles;
    }
  }
  ::operator delete(released);
}

HandleRegistryT::~HandleRegistryT() {
  for (void* block : quarantined_) ::operator delete(block);
}

void FreeHandleBlock(void* block) {
  if (block != nullptr) HandleRegistryT::Instance().Quarantine(block);
}

void* NewHandleBlock(size_t bytes) {
  // Blocks held at once lie at distinct addresses, and only so many addresses are recent.
  std::array<void*, HandleRegistryT::kRecentHandles> passedOver;
  size_t held = 0;
  void* block = ::operator new(bytes, std::nothrow);
  while (block != nullptr && HandleRegistryT::Instance().RecentlyHanded(block) &&
         held < passedOver.size()) {
    // Kept allocated meanwhile, so that the next operator new cannot return this address again.
    passedOver[held++] = block;
    block = ::operator new(bytes, std::nothrow);
  }
  // Lowering held spares the chosen block from the loop that frees the others.
  if (block == nullptr && held > 0) block = passedOver[--held];
  for (size_t i = 0; i < held; ++i) ::operator delete(passedOver[i]);
  return block;
}

}  // namespace tessel
