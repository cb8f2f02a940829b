// EngineIndex: one index manager of the engine with at most one open index, closed and
// destroyed when the object goes. Every subcommand that talks to the engine makes one; a
// failing step leaves its status and a sentence naming the step and what it means to the
// user, so that the subcommand can print both with the engine's own message for the status.
#pragma once

#include <cstdint>
#include <string>

#include "index_text_file.h"
#include "tessel32.h"

namespace tessel {

class EngineIndex {
 public:
  EngineIndex();
  ~EngineIndex();
  EngineIndex(const EngineIndex&) = delete;
  EngineIndex& operator=(const EngineIndex&) = delete;

  void* manager() const { return manager_; }
  // Each step is 1/0; on 0, status() and Failure() say what failed.
  bool Open(const DocumentFileSet& files);
  bool StartRetrieval();
  bool RecordCount(uint32_t* records);
  bool Optimize(int32_t segment_count);
  // Closes the open index now, to see whether closing succeeds. 1/0.
  bool Close();
  // Takes a status from a call made directly on manager(); 1 unless it is negative.
  bool Check(int32_t status, const std::string& step);

  int32_t status() const { return status_; }
  // "step: advice [engine: message (status N)]".
  const std::string& Failure() const { return failure_; }

 private:
  // Check for the steps whose failure says something about the document's index.
  bool CheckIndex(int32_t status);

  void* manager_ = nullptr;
  bool open_ = false;
  bool retrieving_ = false;
  int32_t status_ = IX_OK;
  std::string failure_;
  DocumentFileSet files_;
};

}  // namespace tessel
