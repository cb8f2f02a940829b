// WorkerRun: runs one long job of the index manager (indexing a text, evaluating a query) on a
// worker thread while the calling (GUI) thread goes on answering events, and hands the job's
// reports (IndexingReport, at most every tenth of a second) over to that thread as Progress
// signals. The caller keeps everything the job touches (the index manager above all) away
// from other users until Run returns. Made by the main window for one indexing run or one
// search.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "index_text_file.h"

namespace tessel {

class WorkerRun : public QObject {
  Q_OBJECT

 public:
  // The job reports through report as it indexes a text (from its thread or one of the run's
  // own); cancel is set when the user asked to stop.
  using Job = std::function<void(const IndexingReportCallback& report,
                                 const std::atomic<bool>& cancel)>;

  explicit WorkerRun(Job job);

  // Runs the job on a worker thread to its end; events are answered meanwhile.
  void Run();
  // Asks the job to stop; it ends as soon as it looks at its cancel flag.
  void Cancel() { cancel_ = true; }
  bool Cancelled() const { return cancel_; }

 signals:
  // share of the whole run done, from 0 to 1; finishing once the text is read.
  void Progress(double share, bool finishing);

 private:
  Job job_;
  std::atomic<bool> cancel_{false};
};

}  // namespace tessel
