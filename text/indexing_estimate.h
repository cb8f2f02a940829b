// IndexingEstimate: how far an indexing run has got, as one share of the whole run (reading
// the text, then the engine merging its sorted runs and writing the index) that only grows and
// reaches 1 only once the run is done. The engine tells nothing while it finishes the index,
// so that step is judged by what this process reads and writes meanwhile, against a multiple
// of the run bytes the engine wrote while the text was read (what it wrote less what it read
// back of its own files besides the text, which merges of runs write again); the multiple is
// measured for each index mode, below the middle of what texts show, as is the time the
// step takes per byte moved against the time reading takes per byte of text. When the step
// moves more than expected, the share goes on towards 1 ever more slowly instead of
// stopping. Without the process's I/O figures, the time spent stands in: the step is
// expected to take a share of the time reading took, measured for each mode too; with them,
// the step is also expected to take at least about the least of those shares, so that the
// bytes moved quickly as it begins do not run the share ahead of the time.
// Pure arithmetic on the figures it is fed (no clock, no files); made and fed by
// IndexingReporter for one run; not thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace tessel {

class IndexingEstimate {
 public:
  // Bytes this process has read and written since it started (its I/O counters).
  struct Io {
    uint64_t read = 0;
    uint64_t written = 0;
  };
  // What the process has done so far: its I/O figures when known, and the milliseconds since
  // the run began.
  struct Sample {
    std::optional<Io> io;
    uint64_t milliseconds = 0;
  };
  enum class Step { READING, FINISHING, DONE };

  // index_mode: RECORD_MODE, WORD_MODE or IDF_MODE, or nullopt when it is not known (a new
  // segment of an existing index). start: the figures as the run begins. extra_bytes: what
  // the run reads besides once the engine is done (a checksum of the text), which finishing
  // moves on top of the engine's work.
  IndexingEstimate(std::optional<int32_t> index_mode, const Sample& start,
                   uint64_t extra_bytes = 0);

  // bytes_done of bytes_total of the text read.
  void Read(uint64_t bytes_done, uint64_t bytes_total, const Sample& now);
  // The text is read; the engine merges and writes the index.
  void StartFinishing(const Sample& now);
  // While the index is finished.
  void Finish(const Sample& now);
  void Done();

  // From 0 to 1, never less than before; below kMostBeforeDone until Done.
  double Share() const { return share_; }
  Step step() const { return step_; }

  static constexpr double kMostBeforeDone = 0.999;

 private:
  struct Calibration {
    double moved_per_run_byte;   // bytes the finishing step moves per byte of runs written
    double moved_per_text_byte;  // bytes moved in the time reading takes for a byte of text
    double finishing_per_reading_time;  // the least time it takes against reading's
  };
  // The work of reading the whole text and of finishing the index, in one unit: bytes
  // moved, or milliseconds without I/O figures.
  struct Work {
    double reading = 0;
    double finishing = 0;
  };
  static Calibration CalibrationOf(std::optional<int32_t> index_mode);

  // What the whole run is expected to take, from what it did up to now, when `read` of the
  // text (0 to 1, not 0) has been read.
  Work Expected(const Sample& now, double read) const;
  // The least time finishing takes after reading took that long, in milliseconds.
  double LeastFinishingTime(double reading_milliseconds) const;
  void Raise(double share);

  const Calibration calibration_;
  const Sample start_;
  const double extra_bytes_;
  Step step_ = Step::READING;
  double share_ = 0;
  uint64_t bytes_done_ = 0;
  uint64_t bytes_total_ = 0;
  Sample finishing_start_;
  double finishing_from_ = 0;     // the share when the text was read
  bool finishing_by_io_ = false;  // finishing is measured in bytes moved, else in time
  double finishing_work_ = 1;     // its expected work, in that unit
  double finishing_time_ = 1;     // the least time it takes, in milliseconds
};

}  // namespace tessel
