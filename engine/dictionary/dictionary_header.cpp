/*
 * Read and Write must keep one field order; both offsets take eight bytes in the file, so 4 + 8 +
 * 8 + 4 * 4 gives 36.
 */
#include "dictionary/dictionary_header.h"

#include "storage/file_class.h"

namespace tessel {

// A failed read stops the chain, with earlier fields already overwritten.
int DictionaryHeaderT::Read(FileClassT* file) {
  return file->ReadU32(&magic) && file->ReadU64(&pagesOffset) && file->ReadU64(&countsOffset) &&
         file->ReadU32(&rootPage) && file->ReadU32(&leafPages) && file->ReadU32(&pageSize) &&
         file->ReadU32(&levels);
}

int DictionaryHeaderT::Write(FileClassT* file) const {
  return file->WriteU32(magic) && file->WriteU64(pagesOffset) && file->WriteU64(countsOffset) &&
         file->WriteU32(rootPage) && file->WriteU32(leafPages) && file->WriteU32(pageSize) &&
         file->WriteU32(levels);
}

}  // namespace tessel
