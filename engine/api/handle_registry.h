// HandleRegistryT: the engine objects whose addresses callers hold as handles: managers,
// indexing sessions and result vectors. The exported functions look a handle up here before
// they touch the object behind it, so a stale, foreign or mistyped handle is answered with a
// status and never read. A session is registered with the manager that owns it, since only
// that manager knows whether it still lives. Newly made managers, sessions and result vectors
// are placed at no address recently handed out, so a stale handle does not come to name a new
// object.
// One instance per process, guarded by a mutex; used by the exports and the index manager.
// Each thread remembers its last answers while nothing has been added or removed since, so
// that a client calling with the same handle again and again (a word at a time, a hit at a
// time) takes the lock only once; asking again about the last handle is inline.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessel {

enum class HandleKind { kManager, kSession, kVector };

class HandleRegistryT {
 public:
  // Handles remembered as recently handed out.
  static constexpr size_t kRecentHandles = 256;

  static HandleRegistryT& Instance() {
    static HandleRegistryT registry;
    return registry;
  }

  // Registers a live handle; owner is the manager of a session, null otherwise. A manager
  // has one session at a time: its earlier one is forgotten.
  void Add(const void* handle, HandleKind kind, const void* owner = nullptr);
  // Forgets a handle, and the session of a manager with it.
  void Remove(const void* handle);
  bool Holds(const void* handle, HandleKind kind) const {
    const Answer& answer = heldAnswers_[static_cast<size_t>(kind)];
    if (Current(answer, handle)) return answer.value != nullptr;
    return HoldsAfresh(handle, kind);
  }
  // The manager a live session was registered with, when that manager still lives.
  const void* OwnerOf(const void* session) const {
    return Current(ownerAnswer_, session) ? ownerAnswer_.value : OwnerOfAfresh(session);
  }
  // Whether address is among the last handles registered.
  bool RecentlyHanded(const void* address) const;
  // Gives a freed handle block back with ::operator delete: at once when it was never a
  // vector handle, otherwise once kRecentHandles other vector handles were freed after it, so
  // that it is not handed out again while a stale handle to it is likely.
  void Quarantine(void* block);

 private:
  struct Entry {
    HandleKind kind;
    const void* owner;
  };
  // A thread's last answer to one question about a handle, and the registry's changes then.
  struct Answer {
    uint64_t changes = 0;
    const void* handle = nullptr;
    const void* value = nullptr;
  };
  HandleRegistryT() = default;
  // Whether answer is about handle and nothing was added or removed since it was given.
  bool Current(const Answer& answer, const void* handle) const {
    return answer.handle == handle && answer.changes == changes_.load(std::memory_order_acquire);
  }
  ~HandleRegistryT();
  // Holds when the thread's last answer about handle is stale: looked up, and remembered.
  bool HoldsAfresh(const void* handle, HandleKind kind) const;
  bool HoldsLocked(const void* handle, HandleKind kind) const;
  // OwnerOf when the thread's last answer about session is stale: looked up, and remembered.
  const void* OwnerOfAfresh(const void* session) const;
  const void* OwnerOfLocked(const void* session) const;
  // The remembered answer about handle when the registry has not changed since it was given,
  // otherwise lookup's under the lock, remembered.
  template <typename Lookup>
  const void* Remembered(Answer* answer, const void* handle, Lookup lookup) const;
  void Changed() { changes_.fetch_add(1, std::memory_order_release); }

  // The thread's last answers of Holds, one per kind: a handle held as one kind is not held as
  // another. The engine's few bytes of thread storage are reached without a call.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local std::array<Answer, 3>
      heldAnswers_;
  // The thread's last answer of OwnerOf, asked for every word a session is given.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local Answer ownerAnswer_;

  mutable std::mutex mutex_;
  std::atomic<uint64_t> changes_{1};  // counts every Add and Remove
  std::unordered_map<const void*, Entry> live_;
  std::vector<const void*> recent_;  // a ring of the last kRecentHandles handles
  size_t next_ = 0;
  // How often each address stands in the ring, so that asking costs no walk of it.
  std::unordered_map<const void*, uint32_t> recentCounts_;
  // Vector handles removed whose blocks have not been freed yet.
  std::unordered_set<const void*> retired_;
  std::vector<void*> quarantined_;  // a ring of the last kRecentHandles vector blocks freed
  size_t nextQuarantined_ = 0;
};

// A block of bytes at an address not recently handed out as a handle, to be given back with
// ::operator delete; null when memory is short. When memory runs short while recent addresses
// are passed over, one of them is taken after all.
void* NewHandleBlock(size_t bytes);

// Gives back a NewHandleBlock of an object that is made and dropped often (result vectors)
// through the quarantine: a block that was a vector handle waits there, so that a new block
// cannot land at its address while a stale handle to it is likely and NewHandleBlock need not
// pass over it; a block that never was one (the vectors of a query's inner steps) is given
// back at once.
void FreeHandleBlock(void* block);

// A default-constructed T in a NewHandleBlock; null when memory is short.
template <typename T>
std::unique_ptr<T> NewHandleObject() {
  void* block = NewHandleBlock(sizeof(T));
  if (block == nullptr) return nullptr;
  return std::unique_ptr<T>(new (block) T());
}

}  // namespace tessel
