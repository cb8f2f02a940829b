// HandleTag: the first member of every object that crosses the interface as a manager or
// indexing-session handle, marking the block as an engine object. Entry points do not read it:
// they look handles up in HandleRegistryT, which never touches what a handle points to.
#pragma once

#include <cstdint>

namespace tessel {

constexpr uint32_t kHandleTag = 0xA205B064u;

struct HandleTag {
  uint64_t reserved = 0;
  uint32_t valid = 1;
  uint32_t tag = kHandleTag;
};

}  // namespace tessel
