#include "api/file_header.h"

#include "storage/file_class.h"

namespace tessel {

// The three offsets are 64-bit fields on disk; the rest are 32-bit.
int FileHeaderT::Read(FileClassT* file) {
  return file->ReadU32(&stamp) && file->ReadU32(&segmentCount) && file->ReadU64(&firstSegment) &&
         file->ReadU64(&lastSegment) && file->ReadU64(&endOfData) && file->ReadU32(&state) &&
         file->ReadU32(&mode) && file->ReadU32(&created) && file->ReadU32(&modified) &&
         file->ReadU32(&stampCopy);
}

int FileHeaderT::Write(FileClassT* file) const {
  return file->WriteU32(stamp) && file->WriteU32(segmentCount) && file->WriteU64(firstSegment) &&
         file->WriteU64(lastSegment) && file->WriteU64(endOfData) && file->WriteU32(state) &&
         file->WriteU32(mode) && file->WriteU32(created) && file->WriteU32(modified) &&
         file->WriteU32(stampCopy);
}

}  // namespace tessel
