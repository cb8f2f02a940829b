/*
 * Wraps the engine's status-returning calls so that each step yields a bool and a failure leaves
 * its status and sentence behind. Open comes first, then StartRetrieval if needed; Close undoes
 * them in reverse. A later success does not clear an earlier failure, so status() and Failure()
 * mean something only after a step returned false.
 */
#include "engine_index.h"

#include "failure_message.h"

namespace tessel {

EngineIndex::EngineIndex() {
  manager_ = ixCreateIndexManager(&status_);
  if (status_ < 0 || manager_ == nullptr) {
    manager_ = nullptr;
    // A null manager without an error status is treated as lack of memory, so that status() is
    // negative whenever manager() is null.
    if (status_ >= 0) status_ = IX_ERR_MEMORY;
    failure_ = Explained("creating the index manager", status_);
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
  failure_ = Explained(step, status);
  return false;
}

bool EngineIndex::CheckIndex(int32_t status) {
  if (status >= 0) return true;
  status_ = status;
  failure_ = WithEngineText(IndexAdvice(files_, status), status);
  return false;
}

bool EngineIndex::Open(const DocumentFileSet& files) {
  if (manager_ == nullptr) return false;
  int32_t status = IX_OK;
  // Stored before the call because CheckIndex builds its advice from these file names.
  files_ = files;
  ixOpenIndex(manager_, files.index.c_str(), &status);
  open_ = status >= 0;
  return CheckIndex(status);
}

bool EngineIndex::StartRetrieval() {
  int32_t status = IX_OK;
  ixStartRetrievalSession(manager_, &status);
  retrieving_ = status >= 0;
  return CheckIndex(status);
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
  // Both flags are cleared before the result is known, so the destructor's Close does not repeat
  // the calls after an explicit one.
  retrieving_ = false;
  if (!open_) return true;
  open_ = false;
  ixCloseIndex(manager_, &status);
  return Check(status, "closing the index");
}


}  // namespace tessel
