/*
 * Reads a merged run back from its data file; Open must come first, as it sets the end that AtEnd
 * compares the position with.
 */
#include "indexing/merged_file_input.h"

#include "storage/file_class.h"
#include "storage/temporary_file.h"
#include "tessel32.h"

namespace tessel {

MergedFileInputT::MergedFileInputT(FileClassT* file) : file_(file) {}

int32_t MergedFileInputT::Open(uint32_t bufferBytes) {
  if (!file_->Close()) return IX_ERR_CLOSE;
  if (!OpenForReading(file_, bufferBytes)) return IX_ERR_OPEN;
  end_ = file_->FileSize();
  return IX_OK;
}

int MergedFileInputT::Read(void* dest, uint32_t n) { return file_->Read(dest, n); }

// An empty file is at its end right after Open, as 0 >= 0.
bool MergedFileInputT::AtEnd() { return file_->Tell() >= end_; }

}  // namespace tessel
