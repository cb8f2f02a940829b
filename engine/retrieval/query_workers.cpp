#include "retrieval/query_workers.h"

#include <sched.h>

#include <algorithm>
#include <exception>

namespace tessel {
namespace {

constexpr uint32_t kMostWorkers = 4;

}  // namespace

uint32_t QueryWorkersT::UsableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    return static_cast<uint32_t>(std::max(1, CPU_COUNT(&cores)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

QueryWorkersT::QueryWorkersT(uint32_t workers) : workers_(workers) {}

// Once the pool stops, no worker makes another: the threads are all there to be joined.
QueryWorkersT::~QueryWorkersT() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

uint32_t QueryWorkersT::Threads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(threads_.size());
}

// The cores are counted once: every query asks.
uint32_t QueryWorkersT::DefaultWorkers() {
  static const uint32_t workers = std::min(kMostWorkers, UsableCores() - 1);
  return workers;
}

void QueryWorkersT::StartWorkers(uint32_t count, const std::unique_lock<std::mutex>& lock) {
  wanted_ = std::max(wanted_, std::min(workers_, count > 0 ? count - 1 : 0));
  if (!making_ && threads_.size() < wanted_) making_ = MakeWorker(lock);
}

// The room for every worker is taken with the first, so that joining them never meets a
// vector that grows.
bool QueryWorkersT::MakeWorker(const std::unique_lock<std::mutex>&) {
  if (stopping_) return false;
  try {
    threads_.reserve(workers_);
    threads_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A run's tasks are handed out under the lock: they are few and long, and a worker that
// wakes after the run has ended finds nothing left to take.
bool QueryWorkersT::Run(uint32_t count, const std::function<void(uint32_t)>& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (running_) return false;
  running_ = true;
  StartWorkers(count, lock);
  task_ = &task;
  count_ = count;
  next_ = 0;
  finished_ = 0;
  if (!threads_.empty()) wake_.notify_all();
  RunTasks(lock);
  done_.wait(lock, [this] { return finished_ == count_; });
  task_ = nullptr;
  count_ = 0;
  next_ = 0;
  running_ = false;
  return true;
}

void QueryWorkersT::RunTasks(std::unique_lock<std::mutex>& lock) {
  while (next_ < count_) {
    const uint32_t index = next_++;
    const std::function<void(uint32_t)>& task = *task_;
    lock.unlock();
    task(index);
    lock.lock();
    if (++finished_ == count_) done_.notify_one();
  }
}

void QueryWorkersT::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  making_ = threads_.size() < wanted_ && MakeWorker(lock);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || next_ < count_; });
    if (stopping_) return;
    RunTasks(lock);
  }
}

}  // namespace tessel
