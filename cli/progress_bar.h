// ProgressBar: shows how far indexing has got. On a terminal it redraws one line on standard
// output (a bar, bytes done of the total, MB/s and the time left); elsewhere it stays silent
// until Finish prints a one-line summary, so that logs and pipes get a single line. Made by
// the index and update subcommands for one run each.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessel {

class ProgressBar {
 public:
  explicit ProgressBar(bool on_terminal);

  // Called by the indexing progress callback; redraws at most ten times a second.
  void Show(uint64_t bytes_done, uint64_t bytes_total);
  // Ends the bar and prints "<what>: N bytes in T s (X MB/s)" followed by detail.
  void Finish(const std::string& what, const std::string& detail);
  // Clears the bar before an error message is printed.
  void Abandon();

 private:
  double Seconds() const;
  void Draw(uint64_t bytes_done, uint64_t bytes_total);

  bool on_terminal_;
  bool drawn_ = false;
  uint64_t bytes_done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace tessel
