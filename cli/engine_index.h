// EngineIndex: one index manager of the engine with at most one open index, closed and
// destroyed when the object goes. Every subcommand that talks to the engine makes one; a
// failing step leaves its status and a sentence naming the step, so that the subcommand can
// print both with the engine's own message for the status.
#pragma once

#include <cstdint>
#include <string>

#include "tessel32.h"

namespace tessel {

// The engine's message for a status, e.g. "File not found." for -6.
std::string EngineMessage(int32_t status);

class EngineIndex {
 public:
  EngineIndex();
  ~EngineIndex();
  EngineIndex(const EngineIndex&) = delete;
  EngineIndex& operator=(const EngineIndex&) = delete;

  void* manager() const { return manager_; }
  // Each step is 1/0; on 0, status() and Failure() say what failed.
  bool Open(const std::string& index_file_name);
  bool StartRetrieval();
  bool RecordCount(uint32_t* records);
  bool Optimize(int32_t segment_count);
  // Closes the open index now, to see whether closing succeeds. 1/0.
  bool Close();
  // Takes a status from a call made directly on manager(); 1 unless it is negative.
  bool Check(int32_t status, const std::string& step);

  int32_t status() const { return status_; }
  // "step: engine message (status N)".
  std::string Failure() const;

 private:
  void* manager_ = nullptr;
  bool open_ = false;
  bool retrieving_ = false;
  int32_t status_ = IX_OK;
  std::string step_;
};

}  // namespace tessel
