// MergedInputT: where the segment encoder reads the merged run from, entry after entry: the
// data file of the merge's last store, or the pipe from a merge running on another thread.
// Implemented by MergedFileInputT and RunPipeT; the encoder (IndexCompressorT) only reads.
#pragma once

#include <cstdint>

namespace tessel {

class MergedInputT {
 public:
  virtual ~MergedInputT() = default;
  // Copies the next n bytes into dest: 1, or 0 when they cannot be read or the input ends
  // first.
  virtual int Read(void* dest, uint32_t n) = 0;
  // Whether every byte has been read (for a pipe: waits until a byte comes or the writer
  // stops).
  virtual bool AtEnd() = 0;
};

}  // namespace tessel
