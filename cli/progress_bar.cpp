#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tessel {
namespace {

constexpr int kBarWidth = 30;
constexpr double kMegabyte = 1024.0 * 1024.0;

std::string Duration(double seconds) {
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// Bytes in KB below a megabyte, so that a small text's progress does not read 0.0 of 0.0.
std::string Amount(uint64_t bytes) {
  char text[32];
  if (bytes < kMegabyte) {
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / kMegabyte);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(bool on_terminal)
    : on_terminal_(on_terminal), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

double ProgressBar::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressBar::Show(uint64_t bytes_done, uint64_t bytes_total) {
  bytes_done_ = bytes_done;
  if (!on_terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && bytes_done < bytes_total && now - last_draw_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_draw_ = now;
  Draw(bytes_done, bytes_total);
}

void ProgressBar::Draw(uint64_t bytes_done, uint64_t bytes_total) {
  const double share =
      bytes_total == 0 ? 1.0 : std::min(1.0, static_cast<double>(bytes_done) / bytes_total);
  const int filled = static_cast<int>(share * kBarWidth);
  const double seconds = Seconds();
  const double rate = seconds > 0 ? bytes_done / kMegabyte / seconds : 0.0;
  const double left = rate > 0 ? (bytes_total - std::min(bytes_done, bytes_total)) /
                                     kMegabyte / rate
                               : 0.0;
  std::printf("\r[%s%s] %5.1f%%  %s of %s  %.1f MB/s  %s left ",
              std::string(filled, '#').c_str(), std::string(kBarWidth - filled, ' ').c_str(),
              share * 100, Amount(bytes_done).c_str(), Amount(bytes_total).c_str(), rate,
              Duration(left).c_str());
  std::fflush(stdout);
  drawn_ = true;
}

void ProgressBar::Abandon() {
  if (drawn_) std::printf("\r\033[K");
  std::fflush(stdout);
  drawn_ = false;
}

void ProgressBar::Finish(const std::string& what, const std::string& detail) {
  Abandon();
  const double seconds = Seconds();
  const double rate = seconds > 0 ? bytes_done_ / kMegabyte / seconds : 0.0;
  std::printf("%s: %llu bytes in %.2f s (%.1f MB/s)%s\n", what.c_str(),
              static_cast<unsigned long long>(bytes_done_), seconds, rate, detail.c_str());
}

}  // namespace tessel
