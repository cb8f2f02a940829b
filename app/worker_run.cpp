#include "worker_run.h"

#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <memory>

namespace tessel {

namespace {

constexpr int64_t kReportMilliseconds = 100;

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WorkerRun::WorkerRun(Job job) : job_(std::move(job)) {}

// The job's last report (all bytes read) always goes through, so that the window can say that
// the index is being finished.
void WorkerRun::Report(uint64_t bytesDone, uint64_t bytesTotal) {
  const int64_t now = NowMilliseconds();
  if (bytesDone < bytesTotal && now - lastReport_ < kReportMilliseconds) return;
  lastReport_ = now;
  emit Progress(bytesDone, bytesTotal);
}

void WorkerRun::Run() {
  const IndexingProgress progress = [this](uint64_t done, uint64_t total) { Report(done, total); };
  std::unique_ptr<QThread> worker(QThread::create([this, &progress] { job_(progress, cancel_); }));
  QEventLoop loop;
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  worker->wait();
}

}  // namespace tessel
