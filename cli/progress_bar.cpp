/*
 * Draws a one-line progress display on standard error for a run made of numbered phases, and
 * prints a closing summary on standard output. Counted phases are redrawn as the caller reports
 * bytes; the others also have a ticker thread that keeps their clock moving. The caller and the
 * ticker share the state under one mutex, and the methods ending in Locked expect it to be held. A
 * share of the whole run, once noted, takes over from the phase's own figures for the bar and the
 * time left.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {
namespace {

constexpr int kBarWidth = 24;
constexpr double kMebibyte = 1024.0 * 1024.0;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kTickInterval = std::chrono::milliseconds(250);

// Rounds to whole seconds, and minutes run on past an hour: 125.6 gives "2:06", 3700 gives
// "61:40".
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

// The phase and draw times copy start_, so the class must declare start_ before them.
ProgressBar::ProgressBar(bool on_terminal, int phase_count)
    : on_terminal_(on_terminal), phase_count_(phase_count), start_(Clock::now()),
      phase_start_(start_), last_draw_(start_) {}

ProgressBar::~ProgressBar() { Abandon(); }

void ProgressBar::StartPhase(const std::string& name, uint64_t total_bytes) {
  BeginPhase(name, total_bytes, Kind::COUNTED);
}

void ProgressBar::StartWaitingPhase(const std::string& name) {
  BeginPhase(name, 0, Kind::WAITING);
}

void ProgressBar::StartEstimatedPhase(const std::string& name) {
  BeginPhase(name, 0, Kind::ESTIMATED);
}

// A phase without counted bytes is redrawn by the ticker, so that its time moves on.
void ProgressBar::BeginPhase(const std::string& name, uint64_t total_bytes, Kind kind) {
  // Must come before the lock is taken: the ticker needs the mutex to finish, so joining it while
  // holding the mutex would deadlock. The old thread must also be joined before ticker_ is
  // assigned a new one.
  StopTicker();
  std::lock_guard<std::mutex> lock(mutex_);
  ++phase_;
  phase_name_ = name;
  kind_ = kind;
  total_ = total_bytes;
  done_ = 0;
  phase_start_ = Clock::now();
  if (!on_terminal_) return;
  DrawLocked();
  if (kind == Kind::COUNTED) return;
  // Set before the thread starts, or Tick would find it false and end at once.
  ticking_ = true;
  ticker_ = std::thread(&ProgressBar::Tick, this);
}

void ProgressBar::Show(uint64_t bytes_done) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = bytes_done;
  if (!on_terminal_) return;
  const auto now = Clock::now();
  // The report that completes a counted phase is drawn whatever the interval, so the line does not
  // stop short of the total.
  const bool last = kind_ == Kind::COUNTED && bytes_done >= total_;
  if (drawn_ && !last && now - last_draw_ < kRedrawInterval) return;
  DrawLocked();
}

void ProgressBar::NoteShare(double run_share) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The share never goes back: 0.40 followed by 0.35 stays 0.40.
  run_share_ = std::max(run_share_.value_or(0.0), std::clamp(run_share, 0.0, 1.0));
}

void ProgressBar::Show(uint64_t bytes_done, double run_share) {
  // NoteShare locks the mutex itself, so it has to run before the lock below; the mutex cannot be
  // taken twice by one thread.
  NoteShare(run_share);
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = bytes_done;
  if (on_terminal_) DrawLocked();
}

void ProgressBar::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (ticking_) {
    DrawLocked();
    // Releases the mutex while waiting, so reports get through, and wakes early when StopTicker
    // clears ticking_.
    tick_.wait_for(lock, kTickInterval, [this] { return !ticking_; });
  }
}

// Does nothing when no ticker runs, so it can be called repeatedly. The inner block drops the
// mutex before the join, as Tick needs it to leave its loop.
void ProgressBar::StopTicker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticking_ = false;
  }
  tick_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

// A share is shown rounded down, so that a run not yet done never shows 100%.
std::string ProgressBar::BarLocked(double share) const {
  // Needs a share from 0 to 1, or the count of blanks could go negative. 0.4567 fills 10 of 24
  // places and shows 45.6%.
  const int filled = static_cast<int>(share * kBarWidth);
  char text[64];
  std::snprintf(text, sizeof text, " [%s%s] %5.1f%%", std::string(filled, '#').c_str(),
                std::string(kBarWidth - filled, ' ').c_str(), std::floor(share * 1000) / 10);
  return text;
}

std::string ProgressBar::CancelNoteLocked() const {
  const bool cancelled = cancel_ != nullptr && cancel_->load();
  return cancelled ? "  (cancelled: stopping once this step ends)" : "";
}

// The time left is the whole run's when its share is known, else the phase's at its rate.
void ProgressBar::DrawLocked() {
  last_draw_ = Clock::now();
  const double seconds = SecondsSince(phase_start_);
  const double run_seconds = SecondsSince(start_);
  // Assumes the rest goes at the pace so far: a quarter done after 30 s leaves 90 s. A share of 0
  // would divide by zero and gives 0.
  const double run_left =
      run_share_.value_or(0) > 0 ? run_seconds * (1 - *run_share_) / *run_share_ : 0.0;
  std::string line = std::to_string(phase_) + "/" + std::to_string(phase_count_) + " " +
                     phase_name_;
  if (kind_ == Kind::WAITING) {
    line += "  " + Duration(seconds) + " so far" + CancelNoteLocked();
  } else if (kind_ == Kind::ESTIMATED) {
    line += BarLocked(run_share_.value_or(0)) + "  " + Duration(seconds) + " so far  " +
            Duration(run_left) + " left" + CancelNoteLocked();
  } else {
    // A phase of 0 bytes counts as fully read.
    const double read = total_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(done_) / total_);
    const double rate = seconds > 0 ? done_ / kMebibyte / seconds : 0.0;
    // With 10 of 30 MiB read in 5 s, the rate is 2 MiB/s and 10 s are left. Capping done_ at
    // total_ keeps the unsigned subtraction from wrapping.
    const double left = run_share_ ? run_left
                        : rate > 0 ? (total_ - std::min(done_, total_)) / kMebibyte / rate
                                   : 0.0;
    char figures[128];
    std::snprintf(figures, sizeof figures, "  %.1f of %.1f MiB  %.1f MiB/s  %s left",
                  done_ / kMebibyte, total_ / kMebibyte, rate, Duration(left).c_str());
    line += BarLocked(run_share_.value_or(read)) + figures;
  }
  // Returns to the line's start and erases what a longer earlier line left behind.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::ClearLocked() {
  if (drawn_) std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::Abandon() {
  // The ticker goes first, or it could draw the line again after it was cleared.
  StopTicker();
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
}

// Keeps only the pointer, so the flag must outlive its use here; null ends the watch.
void ProgressBar::WatchCancel(const std::atomic<bool>* cancel) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancel_ = cancel;
}

// The callback holds this bar and bytes_read by pointer, so both must outlive it; the phase names
// are copied. A phase starts when the reported step changes, not on each report.
IndexingReportCallback ProgressBar::FollowIndexing(const std::string& reading,
                                                   const std::string& finishing,
                                                   uint64_t* bytes_read) {
  return [this, reading, finishing, bytes_read](const IndexingReport& report) {
    if (report.step == IndexingEstimate::Step::DONE) return;
    if (report.step != followed_step_) {
      followed_step_ = report.step;
      // Noted before the phase starts, because starting it draws the line at once.
      NoteShare(report.share);
      if (report.step == IndexingEstimate::Step::READING) {
        StartPhase(reading, report.bytes_total);
      } else {
        StartEstimatedPhase(finishing);
      }
    }
    if (bytes_read != nullptr) *bytes_read = report.bytes_done;
    Show(report.bytes_done, report.share);
  };
}

// The time and rate cover the whole run since construction, not the last phase.
void ProgressBar::Finish(const std::string& what, uint64_t bytes, const std::string& detail) {
  Abandon();
  const double seconds = SecondsSince(start_);
  const double rate = seconds > 0 ? bytes / kMebibyte / seconds : 0.0;
  std::printf("%s: %llu bytes in %.2f s (%.1f MiB/s)%s\n", what.c_str(),
              static_cast<unsigned long long>(bytes), seconds, rate, detail.c_str());
}

}  // namespace tessel
