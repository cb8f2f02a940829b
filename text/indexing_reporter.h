// IndexingReporter: follows one indexing run for the caller of IndexTextFile or
// IndexAppendedText and reports the share of the whole run done (IndexingReport). It feeds an
// IndexingEstimate with the text read and with this process's I/O counters (/proc/self/io,
// when the system has them); while the engine finishes the index, which holds the running
// thread, a watcher thread of its own samples and reports at every interval. Reports never
// overlap and come at most once an interval, but for the last of the text read and the end.
// Made by the indexing driver (index_text_file.cpp) for one run; the watcher stops at Done or
// when the reporter goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "index_text_file.h"
#include "indexing_estimate.h"

namespace tessel {

class IndexingReporter {
 public:
  // report may be empty: then nothing is sampled and nothing reported.
  // extra_bytes: what the run reads besides once the engine is done.
  IndexingReporter(IndexingReportCallback report, std::chrono::milliseconds interval,
                   std::optional<int32_t> index_mode, uint64_t extra_bytes);
  ~IndexingReporter();
  IndexingReporter(const IndexingReporter&) = delete;
  IndexingReporter& operator=(const IndexingReporter&) = delete;

  // bytes_done of bytes_total of the text read, on the running thread.
  void Read(uint64_t bytes_done, uint64_t bytes_total);
  // The text is read and the engine finishes the index: starts the watcher.
  void StartFinishing();
  // The run succeeded: stops the watcher and reports the end.
  void Done();

 private:
  using Clock = std::chrono::steady_clock;

  IndexingEstimate::Sample SampleNow() const;
  void ReportLocked();
  void Watch();
  void StopWatching();

  const IndexingReportCallback report_;
  const std::chrono::milliseconds interval_;
  const Clock::time_point start_;
  std::mutex mutex_;  // the fields below, shared with the watcher
  IndexingEstimate estimate_;
  uint64_t bytes_done_ = 0;
  uint64_t bytes_total_ = 0;
  Clock::time_point last_report_;
  bool report_failed_ = false;
  bool watching_ = false;
  std::condition_variable wake_;
  std::thread watcher_;
};

}  // namespace tessel
