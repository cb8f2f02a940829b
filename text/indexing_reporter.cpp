#include "indexing_reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace tessel {
namespace {

// The value after "name: " in the text of /proc/self/io.
std::optional<uint64_t> CounterOf(const char* text, const char* name) {
  const char* found = std::strstr(text, name);
  if (found == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(found + std::strlen(name), &end, 10);
  if (end == found + std::strlen(name)) return std::nullopt;
  return value;
}

// The bytes this process has read and written through system calls (files, pipes, the
// terminal), or nothing where the system does not count them.
std::optional<IndexingEstimate::Io> ProcessIo() {
  const int file = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char text[512];
  const ssize_t got = read(file, text, sizeof text - 1);
  close(file);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  const std::optional<uint64_t> read_bytes = CounterOf(text, "rchar: ");
  const std::optional<uint64_t> written = CounterOf(text, "wchar: ");
  if (!read_bytes || !written) return std::nullopt;
  return IndexingEstimate::Io{*read_bytes, *written};
}

}  // namespace

IndexingReporter::IndexingReporter(IndexingReportCallback report,
                                   std::chrono::milliseconds interval,
                                   std::optional<int32_t> index_mode, uint64_t extra_bytes)
    : report_(std::move(report)),
      interval_(interval),
      start_(Clock::now()),
      estimate_(index_mode, SampleNow(), extra_bytes),
      last_report_(start_) {}

IndexingReporter::~IndexingReporter() { StopWatching(); }

IndexingEstimate::Sample IndexingReporter::SampleNow() const {
  if (!report_) return {};
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
  return {ProcessIo(), static_cast<uint64_t>(spent.count())};
}

// The first figures and the last of the text read always go out: a small text is read in
// less than an interval.
void IndexingReporter::Read(uint64_t bytes_done, uint64_t bytes_total) {
  if (!report_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool first = bytes_done_ == 0;
  bytes_done_ = bytes_done;
  bytes_total_ = bytes_total;
  if (!first && bytes_done < bytes_total && Clock::now() - last_report_ < interval_) {
    return;
  }
  estimate_.Read(bytes_done, bytes_total, SampleNow());
  ReportLocked();
}

void IndexingReporter::StartFinishing() {
  if (!report_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  estimate_.StartFinishing(SampleNow());
  ReportLocked();
  watching_ = true;
  try {
    watcher_ = std::thread(&IndexingReporter::Watch, this);
  } catch (const std::system_error&) {
    watching_ = false;  // the run goes on; its share only moves again at the end
  }
}

void IndexingReporter::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return !watching_; })) {
    estimate_.Finish(SampleNow());
    ReportLocked();
  }
}

void IndexingReporter::StopWatching() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    watching_ = false;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void IndexingReporter::Done() {
  if (!report_) return;
  StopWatching();
  std::lock_guard<std::mutex> lock(mutex_);
  estimate_.Done();
  ReportLocked();
}

// A report that threw is not made again: it must not end the run, nor the watcher.
void IndexingReporter::ReportLocked() {
  last_report_ = Clock::now();
  if (report_failed_) return;
  try {
    report_(IndexingReport{estimate_.step(), estimate_.Share(), bytes_done_, bytes_total_});
  } catch (...) {
    report_failed_ = true;
  }
}

}  // namespace tessel
