#include "indexing/indexer.h"

#include "storage/file_class.h"

namespace tessel {

IndexerT::IndexerT() = default;
IndexerT::~IndexerT() = default;

int32_t IndexerT::Initialise(uint32_t, void*, int32_t, void*, int32_t, void*, int32_t) {
  return IX_ERR_GENERAL;
}

int32_t IndexerT::IndexWord(const WordKey&, int32_t) { return IX_ERR_GENERAL; }

int32_t IndexerT::IncrementRecord(const WordKey&) { return IX_ERR_GENERAL; }

int32_t IndexerT::Finish(const WordKey&) { return IX_ERR_GENERAL; }

std::unique_ptr<FileClassT> IndexerT::TakeSegmentFile() { return nullptr; }

}  // namespace tessel
