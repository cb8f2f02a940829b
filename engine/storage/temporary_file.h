// TemporaryFile: ownership of a scratch file that must not outlive its owner on disk. When the
// pointer lets go of the file object, the file is closed and removed, so a build that fails
// half-way leaves nothing behind. Used by every part of the engine that makes scratch files:
// the indexing session, the dictionary writer and the segment encoder.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "storage/file_class.h"

namespace tessel {

struct DeleteTemporaryFile {
  void operator()(FileClassT* file) const {
    if (file->Exists()) file->Delete();
    delete file;
  }
};

using TemporaryFile = std::unique_ptr<FileClassT, DeleteTemporaryFile>;

// A file object with the next temporary name, not yet created on disk; null when memory is
// short.
inline TemporaryFile NewTemporaryFile() {
  return TemporaryFile(new (std::nothrow) FileClassT(nullptr));
}

// Gives an open file the largest stream buffer it accepts: largest bytes, then half as many,
// down to 1024 bytes; 0 when none is accepted.
inline int SetLargestBuffer(FileClassT* file, uint32_t largest) {
  for (uint32_t bytes = largest; bytes >= 1024; bytes /= 2) {
    if (file->SetBufferSize(bytes)) return 1;
  }
  return 0;
}

// Creates (or truncates) the file for reading and writing with the largest buffer it accepts.
inline int OpenForWriting(FileClassT* file, uint32_t largestBuffer) {
  return file->Open(FileClassT::kCreate) && SetLargestBuffer(file, largestBuffer);
}

// Opens an existing file from its start with the largest buffer it accepts.
inline int OpenForReading(FileClassT* file, uint32_t largestBuffer) {
  return file->Open(FileClassT::kOpenExisting) && SetLargestBuffer(file, largestBuffer);
}

}  // namespace tessel
