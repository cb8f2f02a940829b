#include "retrieval/index_reader.h"

#include "storage/file_class.h"

namespace tessel {

int32_t IndexReaderT::LoadSegment(FileClassT* file) {
  return header_.Read(file);
}

}  // namespace tessel
