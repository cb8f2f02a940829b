// QueryWorkersT: a few worker threads that share out the independent tasks of one query (the
// segments of a multi-segment index) with the thread that runs the query. The threads are made
// at the first run that needs them, one by the other, so that the caller makes one only and
// starts on its share at once; they wait, idle, for the next run, and are stopped and joined
// when the pool is destroyed. The segment sets of a process share one pool, which lives until
// the process ends: a pool made for each retrieval session cost its first query more than
// sharing out saved (fresh threads). One run at a time: a caller that finds the pool busy
// with another's does its tasks itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessel {

class QueryWorkersT {
 public:
  // A pool of at most workers threads besides the caller's.
  explicit QueryWorkersT(uint32_t workers);
  ~QueryWorkersT();
  QueryWorkersT(const QueryWorkersT&) = delete;
  QueryWorkersT& operator=(const QueryWorkersT&) = delete;

  // The workers a pool of this process takes: min(4, cores - 1) of the cores it may run on
  // when first asked.
  // The caller works too, so the threads of a query are at most the cores; beyond five a
  // query gains little, as gathering the segments' results into one stays the caller's, while
  // every thread holds a segment's result in memory meanwhile.
  static uint32_t DefaultWorkers();
  // The cores this process may run on: a process pinned to a few cores counts those.
  static uint32_t UsableCores();

  // Runs task(i) for every i in [0, count) once, on the calling thread and on the workers,
  // and returns true when every task has ended; false at once, running nothing, while another
  // thread's run is under way. Threads that cannot be made leave their share to the others;
  // without any, the caller runs every task itself. REQUIRES: task does not throw, and runs
  // are not nested.
  bool Run(uint32_t count, const std::function<void(uint32_t)>& task);
  // The workers made so far.
  uint32_t Threads();

 private:
  // Has the workers a run of count tasks can use, up to the pool's size, made: the first one
  // here, each of the others by the one made before it.
  void StartWorkers(uint32_t count, const std::unique_lock<std::mutex>& lock);
  // Makes one more worker, unless the pool stops; false when it cannot be made.
  bool MakeWorker(const std::unique_lock<std::mutex>& lock);
  void Work();
  // Takes and runs tasks of the current run until none is left; lock is held on return.
  void RunTasks(std::unique_lock<std::mutex>& lock);

  const uint32_t workers_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;  // as many as the pool may have, reserved at once
  uint32_t wanted_ = 0;               // the workers the runs so far can use
  bool making_ = false;               // a worker is making the next one
  std::condition_variable wake_;  // a run started, or the pool stops
  std::condition_variable done_;  // the last task of a run ended
  const std::function<void(uint32_t)>* task_ = nullptr;
  uint32_t count_ = 0;     // the tasks of the current run; 0 between runs
  uint32_t next_ = 0;      // the next task to take
  uint32_t finished_ = 0;  // tasks of the current run that have ended
  bool running_ = false;  // a run is under way
  bool stopping_ = false;
};

}  // namespace tessel
