#include "progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace tessel {
namespace {

constexpr int kBarWidth = 24;
constexpr double kMebibyte = 1024.0 * 1024.0;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kTickInterval = std::chrono::milliseconds(250);

std::string Duration(double seconds) {
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ProgressBar::ProgressBar(bool on_terminal, int phase_count)
    : on_terminal_(on_terminal), phase_count_(phase_count), start_(Clock::now()),
      phase_start_(start_), last_draw_(start_) {}

ProgressBar::~ProgressBar() { Abandon(); }

void ProgressBar::StartPhase(const std::string& name, uint64_t total_bytes) {
  BeginPhase(name, total_bytes, false);
}

void ProgressBar::StartWaitingPhase(const std::string& name) {
  BeginPhase(name, 0, true);
  if (!on_terminal_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ticking_ = true;
  ticker_ = std::thread(&ProgressBar::Tick, this);
}

void ProgressBar::BeginPhase(const std::string& name, uint64_t total_bytes, bool waiting) {
  StopTicker();
  std::lock_guard<std::mutex> lock(mutex_);
  ++phase_;
  phase_name_ = name;
  waiting_ = waiting;
  total_ = total_bytes;
  done_ = 0;
  phase_start_ = Clock::now();
  if (on_terminal_) DrawLocked();
}

void ProgressBar::Show(uint64_t bytes_done) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = bytes_done;
  if (!on_terminal_) return;
  const auto now = Clock::now();
  if (drawn_ && bytes_done < total_ && now - last_draw_ < kRedrawInterval) return;
  DrawLocked();
}

void ProgressBar::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (ticking_) {
    DrawLocked();
    tick_.wait_for(lock, kTickInterval, [this] { return !ticking_; });
  }
}

void ProgressBar::StopTicker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticking_ = false;
  }
  tick_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void ProgressBar::DrawLocked() {
  last_draw_ = Clock::now();
  const double seconds = SecondsSince(phase_start_);
  if (waiting_) {
    const bool cancelled = cancel_ != nullptr && cancel_->load();
    std::fprintf(stderr, "\r%d/%d %s  %s so far%s\033[K", phase_, phase_count_,
                 phase_name_.c_str(), Duration(seconds).c_str(),
                 cancelled ? "  (cancelled: stopping once this step ends)" : "");
  } else {
    const double share =
        total_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(done_) / total_);
    const int filled = static_cast<int>(share * kBarWidth);
    const double rate = seconds > 0 ? done_ / kMebibyte / seconds : 0.0;
    const double left =
        rate > 0 ? (total_ - std::min(done_, total_)) / kMebibyte / rate : 0.0;
    std::fprintf(stderr, "\r%d/%d %s [%s%s] %5.1f%%  %.1f of %.1f MiB  %.1f MiB/s  %s left\033[K",
                 phase_, phase_count_, phase_name_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, ' ').c_str(), share * 100, done_ / kMebibyte,
                 total_ / kMebibyte, rate, Duration(left).c_str());
  }
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::ClearLocked() {
  if (drawn_) std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::Abandon() {
  StopTicker();
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
}

void ProgressBar::WatchCancel(const std::atomic<bool>* cancel) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_ = cancel;
}

void ProgressBar::Finish(const std::string& what, uint64_t bytes, const std::string& detail) {
  Abandon();
  const double seconds = SecondsSince(start_);
  const double rate = seconds > 0 ? bytes / kMebibyte / seconds : 0.0;
  std::printf("%s: %llu bytes in %.2f s (%.1f MiB/s)%s\n", what.c_str(),
              static_cast<unsigned long long>(bytes), seconds, rate, detail.c_str());
}

}  // namespace tessel
