/*
 * Runs the job on a QThread while a local event loop holds the caller inside Run.
 */
#include "worker_run.h"

#include <QEventLoop>
#include <QThread>
#include <memory>

namespace tessel {

WorkerRun::WorkerRun(Job job) : job_(std::move(job)) {}

void WorkerRun::Run() {
  const IndexingReportCallback report = [this](const IndexingReport& figures) {
    emit Progress(figures.share, figures.step != IndexingEstimate::Step::READING);
  };
  std::unique_ptr<QThread> worker(QThread::create([this, &report] { job_(report, cancel_); }));
  QEventLoop loop;
  // Connected before start, so a job that ends before exec still leaves a queued quit.
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  worker->wait();
}

}  // namespace tessel
