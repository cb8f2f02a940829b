// ProgressBar: shows how far indexing has got, phase by phase. On a terminal it redraws one
// line on standard error: the phase ("2/3 writing the index"), and for a phase that reads the
// text a bar, the MiB done of the total, MiB/s and the time left; for a phase the engine runs
// without telling how far it is, the share of the whole run estimated (IndexingEstimate) and
// the time spent in it, or only that time, redrawn by a ticker thread. When the share of the
// whole run is given, the bar shows it, in every phase, and the time left is the run's.
// Elsewhere it stays silent, and Finish prints one summary line on standard output, so that
// logs and pipes get a single line and standard output carries no bar. Made by the index and
// update subcommands for one run each.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "index_text_file.h"

namespace tessel {

class ProgressBar {
 public:
  ProgressBar(bool on_terminal, int phase_count);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Begins the next phase, one that reads `total_bytes` (counted by Show).
  void StartPhase(const std::string& name, uint64_t total_bytes);
  // Begins the next phase, one whose progress is not known: only its duration is shown.
  void StartWaitingPhase(const std::string& name);
  // Begins the next phase, one whose progress is only estimated: Show gives the run's share.
  void StartEstimatedPhase(const std::string& name);
  // The bytes done in the current phase; redraws at most ten times a second.
  void Show(uint64_t bytes_done);
  // The same with the share of the whole run done, from 0 to 1, drawn at once: what calls it
  // (the reports of an indexing run) comes at most ten times a second.
  void Show(uint64_t bytes_done, double run_share);
  // A report callback for an indexing run that shows its reading as a phase named reading,
  // then its finishing as an estimated phase named finishing, with the run's share; the
  // command ends the bar. *bytes_read (when given) follows the text bytes read.
  IndexingReportCallback FollowIndexing(const std::string& reading, const std::string& finishing,
                                        uint64_t* bytes_read);
  // Ends the bar and prints "<what>: N bytes in T s (X MiB/s)" followed by detail.
  void Finish(const std::string& what, uint64_t bytes, const std::string& detail);
  // Clears the bar before an error message is printed.
  void Abandon();
  // Once *cancel is set, a phase whose progress is not known says that the run stops when it
  // ends: the engine's merge cannot be stopped halfway, and a user who saw nothing happen
  // would interrupt again and end the process before it has cleaned up.
  void WatchCancel(const std::atomic<bool>* cancel);

 private:
  using Clock = std::chrono::steady_clock;

  enum class Kind { COUNTED, WAITING, ESTIMATED };

  void BeginPhase(const std::string& name, uint64_t total_bytes, Kind kind);
  void NoteShare(double run_share);
  void StopTicker();
  void Tick();
  void DrawLocked();
  std::string BarLocked(double share) const;
  std::string CancelNoteLocked() const;
  void ClearLocked();

  const bool on_terminal_;
  const int phase_count_;
  const Clock::time_point start_;
  std::mutex mutex_;  // the fields below, shared with the ticker
  int phase_ = 0;
  std::string phase_name_;
  Kind kind_ = Kind::COUNTED;
  std::optional<double> run_share_;
  const std::atomic<bool>* cancel_ = nullptr;
  // The step of the run FollowIndexing last showed; reports never overlap.
  std::optional<IndexingEstimate::Step> followed_step_;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  Clock::time_point phase_start_;
  Clock::time_point last_draw_;
  bool drawn_ = false;
  bool ticking_ = false;
  std::condition_variable tick_;
  std::thread ticker_;
};

}  // namespace tessel
