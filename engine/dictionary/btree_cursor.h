// BTreeCursorT: a position among the keys of one dictionary B-tree, moved by ReadBTreeT. A leaf
// entry is stored relative to the key before it in the same page, so the cursor keeps two key
// buffers that swap roles after every decoded entry: the current key and the one before it.
// Held by the segment reader, one per segment; plain data, safe to copy.
#pragma once

#include <cstdint>

namespace tessel {

struct BTreeCursorT {
  enum class Place : uint8_t {
    kBeforeFirst,  // not yet positioned: a step forward reaches the first key
    kOnKey,        // on entry `index` of leaf page `page`
    kAfterLast,    // a search went past the last key: a step back reaches the last key
  };

  bool OnKey() const { return place == Place::kOnKey; }
  // The current key: a length byte and the bytes. Meaningful only OnKey().
  const uint8_t* Key() const { return keys[current]; }
  // The current entry's value: a length byte and the bytes. Meaningful only OnKey().
  const uint8_t* Value() const { return value; }

  uint8_t* CurrentBuffer() { return keys[current]; }
  uint8_t* PreviousBuffer() { return keys[current ^ 1]; }
  void SwapKeys() { current ^= 1; }

  Place place = Place::kBeforeFirst;
  uint32_t page = 0;    // leaf page number
  uint32_t index = 0;   // entry within the page, 0 = first; one past the last when kAfterLast
  uint32_t offset = 0;  // page offset just after the current entry
  uint8_t current = 0;  // which of keys holds the current key
  uint8_t keys[2][256] = {};
  uint8_t value[256] = {};
};

}  // namespace tessel
