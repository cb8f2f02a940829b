// SegmentHeaderT: the header at the start of every segment of an index file. It says where the
// segment's dictionary, posting area, record table and norm block lie (offsets relative to the
// segment's first byte), how many records the segment holds and how long it is. The segment
// builder and the optimiser write it; segment readers read it when a segment is loaded.
#pragma once

#include <cstdint>

#include "dictionary/dictionary_header.h"

namespace tessel {

class FileClassT;

constexpr uint32_t kSegmentMagic = 0x8547B089u;
constexpr uint32_t kSegmentHeaderSize = 146;
// Offset of the dictionary header inside the segment header.
constexpr uint32_t kDictionaryHeaderPosition = 10;

struct SegmentHeaderT {
  uint32_t magic = kSegmentMagic;
  uint16_t version = 1;
  uint16_t mode = 0;
  uint16_t hasPostingArea = 1;
  DictionaryHeaderT dictionary;
  uint32_t postingOffset = 0;
  uint32_t postingLength = 0;
  uint32_t terms = 0;
  uint16_t hasRecordTable = 0;
  uint32_t recordTableOffset = 0;
  uint32_t recordTableLength = 0;
  uint32_t normBlockOffset = 0;
  uint32_t normBlockLength = 0;
  float smallestNorm = 0;
  float largestNorm = 0;
  float levelBase = 0;
  uint32_t records = 0;
  uint16_t optimised = 0;  // 1 in a segment written by the optimiser
  uint16_t groupSizes[4] = {15, 15, 15, 4};
  uint32_t segmentLength = 0;  // from the first byte of the segment to the end of its last block

  // Reads the header at the file's position: 0, or -13 (wrong magic) or -3 (short read).
  int32_t Read(FileClassT* file);
  // Writes the header at the file's position; 1/0.
  int Write(FileClassT* file) const;
  // The fields before and after the dictionary header, for a writer that lets the dictionary
  // writer put its own header in between; Write is the three in a row. 1/0.
  int WriteLeading(FileClassT* file) const;
  int WriteTrailing(FileClassT* file) const;
};

}  // namespace tessel
