// HandleTag: the first member of every object that crosses the interface as a manager or
// indexing-session handle. Its tag word lets an entry point tell a live engine object from a
// foreign or released block before it uses it.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace tessel {

constexpr uint32_t kHandleTag = 0xA205B064u;

struct HandleTag {
  uint64_t reserved = 0;
  uint32_t valid = 1;
  uint32_t tag = kHandleTag;
};

// True when the block behind handle begins with a live HandleTag. The tag is read as bytes,
// so a foreign block is only looked at, never interpreted.
inline bool HasHandleTag(const void* handle) {
  if (handle == nullptr) return false;
  uint32_t tag;
  std::memcpy(&tag, static_cast<const char*>(handle) + offsetof(HandleTag, tag), sizeof tag);
  return tag == kHandleTag;
}

}  // namespace tessel
