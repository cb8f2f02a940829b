// TermInfoT: what a dictionary entry says about one term of a segment: its counts, the index
// mode of its posting list and where that list lies (inside the entry or in the posting area).
// Segment readers decode it from the entry value with DecodeTermEntry; term vectors copy it;
// posting-list decoders attach to the list it describes.
#pragma once

#include <cstdint>

namespace tessel {

struct TermInfoT {
  uint32_t firstValue = 0;  // the entry's format number, carried and never used
  uint32_t hits = 0;        // occurrences of the term in the segment
  uint32_t records = 0;     // records of the segment that contain the term
  uint32_t entries = 0;     // entries of the posting list: records, or hits in WORD_MODE
  uint32_t mode = 0;        // RECORD_MODE, WORD_MODE or IDF_MODE
  const uint8_t* inlineData = nullptr;  // the list's bytes inside the entry, else null
  uint32_t inlineLength = 0;            // number of bytes at inlineData
  uint32_t inFile = 0;                  // 1 when the list lies in the posting area
  uint32_t fileOffset = 0;              // absolute offset of the list in the index file
  uint32_t fileEnd = 0;                 // absolute end of the posting area holding the list
  uint32_t lastRecord = UINT32_MAX;     // the highest record of the list's segment
};

// Decodes the entry value of length bytes at value (the bytes after the value's length byte in
// the dictionary). The posting area of the entry's segment
// starts at absolute file offset postingStart and holds postingLength bytes. An inline list's
// inlineData points into value. Answers 1, or 0 when the value cannot be decoded: a code
// longer than 32 binary digits, a value that ends inside its codes, counts that overflow, a
// mode other than 1 to 3, or a list offset outside the posting area.
int DecodeTermEntry(const uint8_t* value, uint32_t length, uint32_t postingStart,
                    uint32_t postingLength, TermInfoT* info);

}  // namespace tessel
