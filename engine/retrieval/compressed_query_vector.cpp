#include "retrieval/compressed_query_vector.h"

#include <new>

#include "tessel32.h"

namespace tessel {

std::unique_ptr<CompressedQueryVectorT> CompressedQueryVectorT::Create(FileClassT* indexFile,
                                                                       const TermInfoT& info,
                                                                       int32_t* status) {
  std::unique_ptr<CompressedQueryVectorT> vector(new (std::nothrow) CompressedQueryVectorT());
  if (!vector) {
    *status = IX_ERR_MEMORY;
    return nullptr;
  }
  *status = vector->Initialise(indexFile, info);
  if (*status == IX_OK) {
    const int32_t first = vector->Next();
    *status = first < 0 ? first : IX_OK;
  }
  if (*status != IX_OK) vector.reset();
  return vector;
}

CompressedQueryVectorT::CompressedQueryVectorT() : QueryVectorBaseT(Kind::kTerm) {}

int32_t CompressedQueryVectorT::Initialise(FileClassT* indexFile, const TermInfoT& info) {
  info_ = info;
  entries_ = info.entries;
  records_ = info.records;
  return decompressor_.InitFromTerm(indexFile, info) ? IX_OK : IX_ERR_GENERAL;
}

int32_t CompressedQueryVectorT::Next() {
  if (records_ == 0) return IX_END_OF_VECTOR;
  return CursorStatus(decompressor_.NextEntry(&hit_));
}

int32_t CompressedQueryVectorT::SkipTo(uint32_t record, uint32_t word) {
  if (records_ == 0) return IX_END_OF_VECTOR;
  return CursorStatus(decompressor_.SkipTo(&hit_, record, word));
}

int32_t CompressedQueryVectorT::Rewind() { return IX_OK; }

int32_t CompressedQueryVectorT::CursorStatus(int32_t decoded) {
  if (decoded == IndexDecompressorT::kDecoded) return IX_OK;
  if (decoded == IndexDecompressorT::kExhausted) return IX_END_OF_VECTOR;
  return decoded;
}

}  // namespace tessel
