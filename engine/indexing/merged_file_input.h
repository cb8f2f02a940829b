// MergedFileInputT: a merged run read from a closed file, from its start to its end, for the
// segment encoder. Created by the encoder for the file it is given; the file stays its
// owner's.
#pragma once

#include <cstdint>

#include "indexing/merged_input.h"

namespace tessel {

class FileClassT;

class MergedFileInputT : public MergedInputT {
 public:
  explicit MergedFileInputT(FileClassT* file);

  // Opens the file again for reading from its start: 0, -12 or -11.
  int32_t Open(uint32_t bufferBytes);

  int Read(void* dest, uint32_t n) override;
  bool AtEnd() override;

 private:
  FileClassT* file_;
  uint32_t end_ = 0;
};

}  // namespace tessel
