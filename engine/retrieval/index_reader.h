// IndexReaderT: the reader of one segment of an index file during a retrieval session. The
// index manager creates one per segment when retrieval starts (or when a segment is appended
// while retrieval runs) and destroys them all when retrieval ends.
#pragma once

#include <cstdint>

#include "retrieval/segment_header.h"

namespace tessel {

class FileClassT;

class IndexReaderT {
 public:
  IndexReaderT() = default;
  IndexReaderT(const IndexReaderT&) = delete;
  IndexReaderT& operator=(const IndexReaderT&) = delete;

  // Reads the segment header at the file's position: 0, -13 or -3.
  int32_t LoadSegment(FileClassT* file);

  uint32_t Records() const { return header_.records; }
  uint32_t SegmentLength() const { return header_.segmentLength; }
  const SegmentHeaderT& Header() const { return header_; }

 private:
  SegmentHeaderT header_;
};

}  // namespace tessel
