// WorkerRun: runs one long job of the index manager (indexing a text, evaluating a query) on a
// worker thread while the calling (GUI) thread goes on answering events, and hands the job's
// progress over to that thread as Progress signals, at most every tenth of a second. The
// caller keeps everything the job touches (the index manager above all) away from other users
// until Run returns. Made by the main window for one indexing run or one search.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

#include "index_text_file.h"

namespace tessel {

class WorkerRun : public QObject {
  Q_OBJECT

 public:
  // The job reports through progress as it reads a text; cancel is set when the user asked to
  // stop.
  using Job = std::function<void(const IndexingProgress& progress,
                                 const std::atomic<bool>& cancel)>;

  explicit WorkerRun(Job job);

  // Runs the job on a worker thread to its end; events are answered meanwhile.
  void Run();
  // Asks the job to stop; it ends as soon as it looks at its cancel flag.
  void Cancel() { cancel_ = true; }
  bool Cancelled() const { return cancel_; }

 signals:
  void Progress(quint64 bytesDone, quint64 bytesTotal);

 private:
  void Report(uint64_t bytesDone, uint64_t bytesTotal);

  Job job_;
  std::atomic<bool> cancel_{false};
  int64_t lastReport_ = 0;  // worker thread only: when Progress was last emitted, in ms
};

}  // namespace tessel
