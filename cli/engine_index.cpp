#include "engine_index.h"

namespace tessel {

std::string EngineMessage(int32_t status) {
  char message[IX_STATUS_MESSAGE_SIZE] = {};
  ixGetStatusMessage(&status, message);
  return message;
}

EngineIndex::EngineIndex() {
  manager_ = ixCreateIndexManager(&status_);
  if (status_ < 0 || manager_ == nullptr) {
    manager_ = nullptr;
    step_ = "creating the index manager";
    if (status_ >= 0) status_ = IX_ERR_MEMORY;
  }
}

EngineIndex::~EngineIndex() {
  Close();
  int32_t ignored;
  if (manager_ != nullptr) ixDestroyIndexManager(manager_, &ignored);
}

bool EngineIndex::Check(int32_t status, const std::string& step) {
  if (status >= 0) return true;
  status_ = status;
  step_ = step;
  return false;
}

bool EngineIndex::Open(const std::string& index_file_name) {
  if (manager_ == nullptr) return false;
  int32_t status = IX_OK;
  ixOpenIndex(manager_, index_file_name.c_str(), &status);
  open_ = status >= 0;
  return Check(status, "opening the index " + index_file_name);
}

bool EngineIndex::StartRetrieval() {
  int32_t status = IX_OK;
  ixStartRetrievalSession(manager_, &status);
  retrieving_ = status >= 0;
  return Check(status, "starting the retrieval session");
}

bool EngineIndex::RecordCount(uint32_t* records) {
  int32_t status = IX_OK;
  ixNumberOfRecordsInIndex(manager_, records, &status);
  return Check(status, "counting the records of the index");
}

bool EngineIndex::Optimize(int32_t segment_count) {
  int32_t status = IX_OK;
  ixOptomizeIndex(manager_, segment_count, &status);
  return Check(status, "optimizing the index");
}

bool EngineIndex::Close() {
  int32_t status = IX_OK;
  if (retrieving_) ixEndRetrievalSession(manager_, &status);
  retrieving_ = false;
  if (!open_) return true;
  open_ = false;
  ixCloseIndex(manager_, &status);
  return Check(status, "closing the index");
}

std::string EngineIndex::Failure() const {
  return step_ + ": " + EngineMessage(status_) + " (status " + std::to_string(status_) + ")";
}

}  // namespace tessel
